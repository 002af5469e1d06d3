/*
 * Ties the vertex layout of a mesh part to the attributes of a shader program, so that one bind
 * call readies both buffers and all pointers for a draw. create returns the live binding for a
 * pair of mesh part and program state, or has init build one. init matches mesh components to
 * program attributes by name and, where vertex array objects are in use, records the result in
 * one. bind and unbind then either switch that object or set the state by hand on every call.
 */
#include "engine/renderer/VertexAttribBinding.h"

#include "engine/3d/MeshVertexData.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/VertexIndexBuffer.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <initializer_list>
#include <new>
#include <vector>

namespace ge {

namespace {

// Attribute names by mesh vertex slot.
const char* const kAttributeNames[MeshVertexAttrib::kSlotCount] = {
    "a_position", "a_color",       "a_texCoord",   "a_texCoord1", "a_texCoord2", "a_texCoord3",
    "a_normal",   "a_blendWeight", "a_blendIndex", "a_tangent",   "a_binormal",
};

// Live bindings, not retained: each leaves the list when destroyed, which
// may happen after static destruction, so the list itself is never freed.
std::vector<VertexAttribBinding*>& liveBindings()
{
    static auto* bindings = new std::vector<VertexAttribBinding*>();
    return *bindings;
}

// Read once on first use.
GLint s_maxVertexAttribs = 0;

} // namespace

// The caller gets no reference of its own and must retain the binding to keep it. Comparing
// addresses is enough, because a listed binding retains both objects and their addresses cannot be
// reused meanwhile. The list is not locked.
VertexAttribBinding* VertexAttribBinding::create(MeshIndexData* meshIndexData, GLProgramState* glProgramState)
{
    for (VertexAttribBinding* binding : liveBindings())
        if (binding->_meshIndexData == meshIndexData && binding->_glProgramState == glProgramState)
            return binding;

    auto* binding = new (std::nothrow) VertexAttribBinding();
    if (!binding)
        return nullptr;
    if (!binding->init(meshIndexData, glProgramState)) {
        // Not listed yet, so the destructor only gives back what init took.
        delete binding;
        return nullptr;
    }
    binding->autorelease();
    liveBindings().push_back(binding);
    return binding;
}

VertexAttribBinding::~VertexAttribBinding()
{
    auto& bindings = liveBindings();
    bindings.erase(std::remove(bindings.begin(), bindings.end(), this), bindings.end());
    // The values point at the program's attribute entries, so they go before the program is
    // released.
    _attributes.clear();
    for (Ref* held : std::initializer_list<Ref*>{_meshIndexData, _meshVertexData, _glProgramState, _glProgram})
        if (held)
            held->release();
    if (_handle) {
        GL::ext().deleteVertexArrays(1, &_handle);
        _handle = 0;
        // The deleted object may have been the cached one.
        GL::bindVAO(0);
    }
}

bool VertexAttribBinding::init(MeshIndexData* meshIndexData, GLProgramState* glProgramState)
{
    if (s_maxVertexAttribs == 0) {
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &s_maxVertexAttribs);
        if (s_maxVertexAttribs == 0) {
            log("VertexAttribBinding: the GL reports no vertex attributes");
            return false;
        }
    }
    MeshVertexData* vertexData = meshIndexData ? meshIndexData->getMeshVertexData() : nullptr;
    GLProgram* program = glProgramState ? glProgramState->getGLProgram() : nullptr;
    // A non-null vertexData implies a non-null meshIndexData, so the index buffer test never
    // follows a null pointer. Nothing is retained before this point, which lets the failing paths
    // simply return.
    if (!vertexData || !vertexData->getVertexBuffer() || !meshIndexData->getIndexBuffer() || !program) {
        log("VertexAttribBinding: a mesh part with both buffers and a program state with a program are needed");
        return false;
    }

    // The new objects are retained before the previous ones are released; an object that is in
    // both sets would otherwise reach zero in between.
    meshIndexData->retain();
    vertexData->retain();
    glProgramState->retain();
    program->retain();
    _attributes.clear();
    for (Ref* previous : std::initializer_list<Ref*>{_meshIndexData, _meshVertexData, _glProgramState, _glProgram})
        if (previous)
            previous->release();
    _meshIndexData = meshIndexData;
    _meshVertexData = vertexData;
    _glProgramState = glProgramState;
    _glProgram = program;

    _vertexAttribsFlags = 0;
    // Each value is given the address of the program's entry, one reason for keeping the program
    // retained. An attribute the mesh does not supply stays in the map with its flag bit clear.
    for (const auto& entry : program->getVertexAttribs())
        _attributes.emplace(entry.first, VertexAttribValue(&entry.second));

    const int stride = vertexData->getVertexBuffer()->getSizePerVertex();
    // Components lie one after another within a vertex, so the offset grows even past a skipped
    // one. After a 12-byte position and an unknown 4-byte component, the next starts at 16.
    std::intptr_t offset = 0;
    for (const MeshVertexAttrib& attrib : vertexData->getMeshVertexAttribs()) {
        if (MeshVertexAttrib::isKnownSlot(attrib.attribute))
            setVertexAttribPointer(kAttributeNames[attrib.attribute], attrib.size, attrib.type, false, stride,
                                   reinterpret_cast<const void*>(offset));
        else
            log("VertexAttribBinding: vertex component of unknown kind %d skipped", attrib.attribute);
        offset += attrib.sizeInBytes;
    }

    if (GL::useVAO())
        recordVAO();
    return true;
}

void VertexAttribBinding::recordVAO()
{
    if (_handle) {
        GL::ext().deleteVertexArrays(1, &_handle);
        _handle = 0;
    }
    // Done before the new object is bound: the index buffer binding belongs to whichever vertex
    // array object is current.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GL::ext().genVertexArrays(1, &_handle);
    GL::bindVAO(_handle);
    // Each attribute pointer captures the array buffer bound when it is set, so this must come
    // before the apply calls below.
    glBindBuffer(GL_ARRAY_BUFFER, _meshVertexData->getVertexBuffer()->getVBO());
    // Stops once no higher bit is left: flags of binary 1011 enable 0, 1 and 3 and end at i = 4.
    for (int i = 0; _vertexAttribsFlags >> i; ++i)
        if (_vertexAttribsFlags & (1u << i))
            glEnableVertexAttribArray(static_cast<GLuint>(i));
    // Recorded in the object, so it must stay bound until the object itself is unbound; clearing
    // it earlier would record no index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer()->getVBO());
    for (auto& entry : _attributes)
        entry.second.apply();
    GL::bindVAO(0);
    // The array-buffer binding is not part of the object; leave none behind.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Without a vertex array object the whole state is set again on each call, since other draws may
// have changed it.
void VertexAttribBinding::bind()
{
    if (_handle) {
        GL::bindVAO(_handle);
        return;
    }
    if (!_meshVertexData)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, _meshVertexData->getVertexBuffer()->getVBO());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer()->getVBO());
    GL::enableVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes)
        entry.second.apply();
}

// On the path without an object only the buffers are unbound; the enabled attributes stay as bind
// left them.
void VertexAttribBinding::unbind()
{
    if (_handle) {
        GL::bindVAO(0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Mesh components the program does not use are ignored silently. An attribute at index 3 sets flag
// 8. Pointers must be set before recordVAO runs, as it copies them into the object and bind does
// not apply them again.
void VertexAttribBinding::setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type,
                                                 bool normalized, std::int32_t stride, const void* pointer)
{
    auto it = _attributes.find(name);
    if (it == _attributes.end() || !it->second.getVertexAttrib())
        return;
    it->second.setPointer(size, type, normalized, stride, pointer);
    _vertexAttribsFlags |= 1u << it->second.getVertexAttrib()->index;
}

} // namespace ge
