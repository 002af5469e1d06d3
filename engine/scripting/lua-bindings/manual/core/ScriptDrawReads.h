#pragma once
// What a script's draw call makes GL read, checked before GL is called: a
// driver reads vertex arrays and index buffers as far as the call says, with
// no bound of its own. Every attribute the program in use reads must come
// from a buffer that holds every vertex the call names; indices come from a
// table the binding copied or from an element buffer whose contents the
// script gave through gl.bufferData, through whichever target it was bound to
// (a target whose contents the binding would not follow cannot be bound).
#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ge::lua {

// Why drawing vertices 0 .. vertices - 1 would read outside the arrays now
// set up; empty when it would not.
std::string drawReadsPastArrays(std::int64_t vertices);

// Switches off, for its lifetime, the attribute arrays that are enabled
// without a buffer and that the program in use does not read: the engine's
// own draws may leave such arrays pointing at memory they no longer own.
class ClientArraysOff {
public:
    ClientArraysOff();
    ~ClientArraysOff();
    ClientArraysOff(const ClientArraysOff&) = delete;
    ClientArraysOff& operator=(const ClientArraysOff&) = delete;

private:
    std::vector<GLuint> _off;
};

// Whether the contents of buffers bound at `target` are followed; a script
// may bind buffers only at such targets. The names of all, for messages.
bool followsBufferTarget(GLenum target);
std::string followedBufferTargets();
// The contents a script gave the buffer bound now to `target`, kept by the
// buffer's name: a buffer filled through any target may be bound for
// indices later.
void recordBufferData(GLenum target, GLintptr offset, const void* data, GLsizeiptr bytes, bool whole);
// A deleted buffer's contents are forgotten (GL may reuse its name).
void forgetBufferData(GLuint buffer);
// The largest of `count` indices of `type` in the bound element buffer, or -1
// with the reason when the buffer holds fewer or the binding never saw them.
std::int64_t largestBoundIndex(GLsizei count, GLenum type, std::string* why);

} // namespace ge::lua
