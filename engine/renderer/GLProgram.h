/*
 * Turns a pair of GLSL sources into a GL program and then feeds it uniform values. Building runs
 * in a fixed order: an init method compiles, link() assigns the locations, and updateUniforms()
 * follows once those exist. When drawing, use() comes before the uniform setters, because
 * glUniform calls act on the program in use. updateUniformLocation() compares new bytes with the
 * last ones sent to a location, so an unchanged value need not go to the GL again. After reset()
 * the same object can be built again, so pointers to it stay good.
 */
#pragma once
// One compiled and linked GLSL program: fixed attribute locations, the
// engine's built-in uniforms, the active attributes and user uniforms, and a
// cache of the last bytes sent to each uniform location.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Director;
class Mat4;

struct VertexAttrib {
    // GLProgramState shifts 1u by this index to build its enable mask, so it has to stay below 32.
    std::uint32_t index = 0;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    std::string name;
};

struct Uniform {
    // -1 is what the GL answers for a name that is not an active uniform, and glUniform calls on
    // location -1 are silently ignored.
    std::int32_t location = -1;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    std::string name;
};

class GLProgram : public Ref {
public:
    enum {
        VERTEX_ATTRIB_POSITION,
        VERTEX_ATTRIB_COLOR,
        VERTEX_ATTRIB_TEX_COORD,
        VERTEX_ATTRIB_TEX_COORD1,
        VERTEX_ATTRIB_TEX_COORD2,
        VERTEX_ATTRIB_TEX_COORD3,
        VERTEX_ATTRIB_NORMAL,
        VERTEX_ATTRIB_MAX,
    };
    // These values index both BUILTIN_UNIFORM_NAMES and _builtInUniforms, so a new entry needs its
    // name at the same position in the name table. UNIFORM_MAX must stay last: it comes out as 13
    // and sizes both arrays.
    enum {
        UNIFORM_AMBIENT_COLOR,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    static const char* const ATTRIBUTE_NAME_POSITION;
    static const char* const ATTRIBUTE_NAME_COLOR;
    static const char* const ATTRIBUTE_NAME_TEX_COORD;
    static const char* const ATTRIBUTE_NAME_NORMAL;
    static const char* const UNIFORM_NAME_ALPHA_TEST_VALUE;
    // The built-in uniform names, in location-table order.
    static const char* const BUILTIN_UNIFORM_NAMES[UNIFORM_MAX];
    static const char* const SHADER_HEADER_VERTEX;
    static const char* const SHADER_HEADER_FRAGMENT;
    static const char* const SHADER_UNIFORMS;

    static GLProgram* createWithByteArrays(const char* vShader, const char* fShader,
                                           const std::string& compileTimeDefines = "");
    static GLProgram* createWithFilenames(const std::string& vShaderFile, const std::string& fShaderFile,
                                          const std::string& compileTimeDefines = "");

    GLProgram();
    ~GLProgram() override;
    virtual std::string getDescription() const;

    // A compile failure logs the GL info log and answers false.
    bool initWithByteArrays(const char* vShader, const char* fShader, const std::string& compileTimeDefines = "");
    bool initWithFilenames(const std::string& vShaderFile, const std::string& fShaderFile,
                           const std::string& compileTimeDefines = "");
    // A link failure logs the GL info log, deletes the program and answers false.
    bool link();
    // Belongs after link(), since uniform locations do not exist before linking.
    void updateUniforms();

    std::uint32_t getProgram() const { return _program; }
    const Uniform* getUniform(const std::string& name) const;
    // GLProgramState tests the result for null and then leaves that attribute out of its enable
    // mask.
    const VertexAttrib* getVertexAttrib(const std::string& name) const;
    const std::unordered_map<std::string, Uniform>& getUniforms() const { return _userUniforms; }
    // GLProgramState keeps the addresses of the mapped values. In an unordered_map these survive
    // insertion and rehashing, but not the erasure of their entry.
    const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return _vertexAttribs; }
    std::int32_t getAttribLocation(const std::string& name) const;
    std::int32_t getUniformLocation(const std::string& name) const;
    // The GL applies a binding at the next link, so this has to be called between initialising and
    // link(), as GLProgramCache does for kind 10.
    void bindAttribLocation(const std::string& name, std::uint32_t index) const;
    std::string getVertexShaderLog() const;
    std::string getFragmentShaderLog() const;
    std::uint8_t getFlags() const { return _flags; }

    void use();
    void setUniformsForBuiltins();
    void setUniformsForBuiltins(const Mat4& modelView);
    void reset();

    void setUniformLocationWith1i(std::int32_t location, std::int32_t i1);
    void setUniformLocationWith2iv(std::int32_t location, const std::int32_t* ints, unsigned count);
    void setUniformLocationWith3iv(std::int32_t location, const std::int32_t* ints, unsigned count);
    void setUniformLocationWith4iv(std::int32_t location, const std::int32_t* ints, unsigned count);
    void setUniformLocationWith1f(std::int32_t location, float f1);
    void setUniformLocationWith2f(std::int32_t location, float f1, float f2);
    void setUniformLocationWith3f(std::int32_t location, float f1, float f2, float f3);
    void setUniformLocationWith4f(std::int32_t location, float f1, float f2, float f3, float f4);
    void setUniformLocationWith1fv(std::int32_t location, const float* floats, unsigned count);
    void setUniformLocationWith2fv(std::int32_t location, const float* floats, unsigned count);
    void setUniformLocationWith3fv(std::int32_t location, const float* floats, unsigned count);
    void setUniformLocationWith4fv(std::int32_t location, const float* floats, unsigned count);
    // In the matrix setters count is a number of matrices, not of floats: GLProgramState passes 1
    // for a single Mat4.
    void setUniformLocationWithMatrix2fv(std::int32_t location, const float* matrices, unsigned count);
    void setUniformLocationWithMatrix3fv(std::int32_t location, const float* matrices, unsigned count);
    void setUniformLocationWithMatrix4fv(std::int32_t location, const float* matrices, unsigned count);

    // The composed source text for one shader: #extension lines of the
    // source first (the GL refuses them after other text), then the headers,
    // the defines and the rest of the source.
    static std::string composeShaderSource(bool vertex, const std::string& defines, const char* source);
    static std::string definesText(const std::string& compileTimeDefines);

private:
    // Raw bytes let one type hold whatever a setter sends, from a 4-byte int to an array of
    // matrices.
    struct CachedValue {
        std::vector<unsigned char> bytes;
    };

    bool compileShader(std::uint32_t* shader, std::uint32_t type, const char* source, const std::string& defines);
    // True when the bytes differ from the cached ones (and caches them).
    bool updateUniformLocation(std::int32_t location, const void* data, unsigned bytes);
    void parseVertexAttribs();
    void parseUniforms();

    std::uint32_t _program = 0;
    std::uint32_t _vertShader = 0;
    std::uint32_t _fragShader = 0;
    // Indexed by the UNIFORM_ values; it has no initialiser here, so its elements are
    // indeterminate until they are filled.
    std::int32_t _builtInUniforms[UNIFORM_MAX];
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
    // Keyed by location. An entry matches the GL only while uniform writes to this program go
    // through the setters, and linking again sets the GL's uniforms back to zero, after which
    // older entries no longer describe them.
    std::unordered_map<std::int32_t, CachedValue> _hashForUniforms;
    std::uint8_t _flags = 0;
};

} // namespace ge
