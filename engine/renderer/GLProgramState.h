/*
 * Keeps uniform and attribute values on the CPU side until a draw sends them to GL. A setter
 * called by name finds its value in two steps, name to location and location to UniformValue; one
 * called by location starts at the second step, so both reach the same entry. The values hold raw
 * pointers to Uniform and VertexAttrib records and depend on those staying alive. When a material
 * pass is bound, Pass::bind calls applyGLProgram and then applyUniforms, and takes vertex pointers
 * from the pass's own binding.
 */
#pragma once
// A GL program with one user's values: user uniforms, attribute pointers,
// texture units of texture uniforms and automatic bindings. The state cache
// hands out one shared state per program.
#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ge {

class GLProgram;
class Mat4;
class Node;
class Texture2D;
class Vec2;
class Vec3;
class Vec4;
struct Uniform;
struct VertexAttrib;

class UniformValue {
public:
    UniformValue() = default;
    UniformValue(const Uniform* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

    void apply();
    void setInt(int value);
    void setFloat(float value);
    // The value has room for the address and count alone, not for the floats, so the caller's
    // array must stay alive and in place for as long as this value may be applied.
    void setFloatv(std::int32_t size, const float* pointer);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    void setTexture(std::uint32_t textureId, std::uint32_t textureUnit);
    const Uniform* getUniform() const { return _uniform; }
    // Repoints the value at another Uniform record and leaves the stored type and data as they
    // are.
    void setUniform(const Uniform* uniform) { _uniform = uniform; }

private:
    enum class Type {
        VALUE,
        POINTER
    };
    void setBytes(const void* bytes, std::size_t size);

    const Uniform* _uniform = nullptr;
    GLProgram* _program = nullptr;
    Type _type = Type::VALUE;
    // The members share one block of storage, so only the one written last may be read. The
    // largest is the 16-float matrix, which makes each value at least 64 bytes whatever it holds.
    union U {
        std::int32_t intValue;
        float floatValue;
        float v2Value[2];
        float v3Value[3];
        float v4Value[4];
        float matrixValue[16];
        struct {
            std::uint32_t textureId;
            std::uint32_t textureUnit;
        } tex;
        struct {
            const float* pointer;
            std::int32_t size;
        } floatv;
    } _value{};
};

class VertexAttribValue {
public:
    VertexAttribValue() = default;
    explicit VertexAttribValue(const VertexAttrib* attrib) : _vertexAttrib(attrib) {}

    void apply();
    void setPointer(std::int32_t size, std::uint32_t type, bool normalized, std::int32_t stride, const void* pointer);
    const VertexAttrib* getVertexAttrib() const { return _vertexAttrib; }
    void setVertexAttrib(const VertexAttrib* attrib) { _vertexAttrib = attrib; }
    bool isEnabled() const { return _enabled; }

private:
    // Not owned: nothing here retains or frees the record.
    const VertexAttrib* _vertexAttrib = nullptr;
    bool _enabled = false;
    std::int32_t _size = 0;
    std::uint32_t _type = 0;
    bool _normalized = false;
    // As in glVertexAttribPointer, a stride of 0 means tightly packed elements: three floats then
    // advance 12 bytes per vertex.
    std::int32_t _stride = 0;
    // Read by GL as an offset when a vertex buffer is bound and as a client memory address when
    // none is.
    const void* _pointer = nullptr;
};

class GLProgramState : public Ref {
public:
    // Offered every automatic binding until one answers that it handled it.
    using AutoBindingResolver =
        std::function<bool(GLProgramState* state, Node* node, const std::string& uniform, const std::string& binding)>;
    // Returns an id for removeAutoBindingResolver.
    static int addAutoBindingResolver(AutoBindingResolver resolver);
    // Works by id because two std::function objects cannot be compared, so a resolver could not be
    // found again by its value.
    static void removeAutoBindingResolver(int id);

    static GLProgramState* create(GLProgram* program);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key, Texture2D* texture);
    static GLProgramState* getOrCreateWithShaders(const std::string& vertexFile, const std::string& fragmentFile,
                                                  const std::string& defines);

    ~GLProgramState() override;
    // Pass::clone calls this to give the copied pass a state object of its own instead of the
    // original's.
    GLProgramState* clone() const;

    GLProgram* getGLProgram() const { return _glprogram; }
    void setGLProgram(GLProgram* program);

    void apply(const Mat4& modelView);
    // Must come before applyUniforms, since glUniform calls write to whichever program is in use.
    void applyGLProgram(const Mat4& modelView);
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    void setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type, bool normalized,
                                std::int32_t stride, const void* pointer);
    std::uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    std::size_t getVertexAttribCount() const { return _attributes.size(); }
    std::size_t getUniformCount() const { return _uniforms.size(); }

    void setUniformInt(const std::string& name, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformFloatv(const std::string& name, std::int32_t size, const float* pointer);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec2v(const std::string& name, std::int32_t size, const Vec2* pointer);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec3v(const std::string& name, std::int32_t size, const Vec3* pointer);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformVec4v(const std::string& name, std::int32_t size, const Vec4* pointer);
    void setUniformMat4(const std::string& name, const Mat4& value);
    // A literal 0 as the second argument fits this overload and the id overload equally well and
    // does not compile; pass a typed null or a typed id.
    void setUniformTexture(const std::string& name, Texture2D* texture);
    // Refused (logged) when the state would need a unit the GL state cache lacks.
    void setUniformTexture(const std::string& name, std::uint32_t textureId);
    void setUniformInt(std::int32_t location, int value);
    void setUniformFloat(std::int32_t location, float value);
    void setUniformVec4(std::int32_t location, const Vec4& value);
    void setUniformMat4(std::int32_t location, const Mat4& value);

    void setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding);
    void applyAutoBinding(const std::string& uniformName, const std::string& autoBinding);
    void setNodeBinding(Node* node);
    Node* getNodeBinding() const { return _nodeBinding; }

    // Used by the program-state cache.
    bool init(GLProgram* program);

private:
    friend class GLProgramStateCache;
    GLProgramState();
    void resetGLProgram();
    void updateUniformsAndAttributes();
    UniformValue* getUniformValue(const std::string& name);
    // The pointer leads into _uniforms. Adding entries to an unordered_map keeps it valid, but
    // erasing the entry or clearing the map does not, so it should not be stored.
    UniformValue* getUniformValue(std::int32_t location);

    // Starts true, so a new state counts as not yet brought up to date.
    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, std::int32_t> _uniformsByName;
    std::unordered_map<std::int32_t, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    std::unordered_map<std::string, std::int32_t> _boundTextureUnits;
    // Starts above units 0 and 1, which GL::bindTexture2D(Texture2D*) fills. The state cache
    // tracks units 0 to 15, so counting from 4 leaves twelve, 4 to 15.
    std::int32_t _textureUnitIndex = 4;
    std::uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
    WeakHandle<Node> _nodeBinding;
    std::unordered_map<std::string, std::string> _autoBindings;
};

class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    static void destroyInstance();
    ~GLProgramStateCache();

    GLProgramState* getGLProgramState(GLProgram* program);
    void removeUnusedGLProgramState();
    void removeAllGLProgramState();

private:
    // Keyed by the program's address, so an entry has meaning only while that program object
    // exists.
    std::unordered_map<GLProgram*, GLProgramState*> _glProgramStates;
};

} // namespace ge
