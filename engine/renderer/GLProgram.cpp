/*
 * Turns a pair of shader sources into a linked GL program and feeds its uniforms. Sources are
 * extended with precision headers, shared uniform declarations and defines, then compiled and
 * linked; after a successful link the active attributes and uniforms are read back into tables.
 * Locations of the built-in uniforms are looked up next, and must be known before per-draw values
 * can be sent. Every uniform setter passes through one cache of last sent bytes per location, so
 * an unchanged value costs no GL call. Setters write to whichever program is current, so use() has
 * to come first.
 */
#include "engine/renderer/GLProgram.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/GLStateCache.h"

#include <GLES2/gl2.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <vector>
#include <new>

namespace ge {

// The four attribute names here are spelled again in kFixedAttributes, so a renamed attribute has
// to change in both places to keep its fixed location.
const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
// The GE_ prefix keeps this uniform out of the user table, and it is not in BUILTIN_UNIFORM_NAMES
// either, so its location has to be asked for with getUniformLocation().
const char* const GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "GE_alpha_value";
// Order matters: updateUniforms() stores the location of name i at index i of _builtInUniforms,
// which is then read through the UNIFORM_ constants. The four textures must stay consecutive
// because they are addressed as UNIFORM_SAMPLER0 + unit.
const char* const GLProgram::BUILTIN_UNIFORM_NAMES[UNIFORM_MAX] = {
    "GE_AmbientColor", "GE_PMatrix",  "GE_MVMatrix", "GE_MVPMatrix", "GE_NormalMatrix", "GE_Time",     "GE_SinTime",
    "GE_CosTime",      "GE_Random01", "GE_Texture0", "GE_Texture1",  "GE_Texture2",     "GE_Texture3",
};
// Both headers come before the source's own declarations, so a precision statement in the source
// still overrides them.
const char* const GLProgram::SHADER_HEADER_VERTEX = "precision highp float;\n precision highp int;\n";
// GLSL ES gives fragment shaders no default float precision, so a source that declares plain
// floats would not compile without this header.
const char* const GLProgram::SHADER_HEADER_FRAGMENT = "precision mediump float;\n precision mediump int;\n";
// Declared in front of both stages, so a shader source must not declare these names itself. Those
// a program does not use are normally dropped by the GL and get location -1. The trailing newlines
// make the text that follows start on a line of its own.
const char* const GLProgram::SHADER_UNIFORMS = "uniform mat4 GE_PMatrix;\n"
                                               "uniform mat4 GE_MVMatrix;\n"
                                               "uniform mat4 GE_MVPMatrix;\n"
                                               "uniform mat3 GE_NormalMatrix;\n"
                                               "uniform vec4 GE_Time;\n"
                                               "uniform vec4 GE_SinTime;\n"
                                               "uniform vec4 GE_CosTime;\n"
                                               "uniform vec4 GE_Random01;\n"
                                               "uniform sampler2D GE_Texture0;\n"
                                               "uniform sampler2D GE_Texture1;\n"
                                               "uniform sampler2D GE_Texture2;\n"
                                               "uniform sampler2D GE_Texture3;\n"
                                               "//GE INCLUDES END\n\n";

namespace {

// Fixed attribute locations, bound before every link.
const struct {
    // Binding a name that a shader lacks is allowed by the GL, which lets one table serve every
    // program.
    const char* name;
    GLuint location;
} kFixedAttributes[] = {
    {"a_position", GLProgram::VERTEX_ATTRIB_POSITION},    {"a_color", GLProgram::VERTEX_ATTRIB_COLOR},
    {"a_texCoord", GLProgram::VERTEX_ATTRIB_TEX_COORD},   {"a_texCoord1", GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {"a_texCoord2", GLProgram::VERTEX_ATTRIB_TEX_COORD2}, {"a_texCoord3", GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {"a_normal", GLProgram::VERTEX_ATTRIB_NORMAL},
};

// One bit for each group of built-in values a program really uses. updateUniforms() sets them and
// setUniformsForBuiltins() tests them, so unused matrices are never computed.
enum Flag : std::uint8_t {
    FLAG_TIME = 1 << 0,
    FLAG_NORMAL = 1 << 1,
    FLAG_MVP = 1 << 2,
    FLAG_MV = 1 << 3,
    FLAG_P = 1 << 4,
    FLAG_RANDOM = 1 << 5,
};

// Reads the log of a program or a shader; the flag picks the matching GL calls, since the two
// kinds of object have separate queries.
std::string infoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 means there is no log, and &text[0] below needs room for the terminator the GL
    // writes.
    if (length < 1)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, &text[0]);
    else
        glGetShaderInfoLog(object, length, nullptr, &text[0]);
    // The reported length counts the terminating null, which must not stay inside the std::string.
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

// Runs the steps in their required order: compile, link, look up built-in locations. Returns null
// if any of the first two fails, otherwise an autoreleased program.
GLProgram* GLProgram::createWithByteArrays(const char* vShader, const char* fShader,
                                           const std::string& compileTimeDefines)
{
    auto* program = new (std::nothrow) GLProgram();
    if (!program)
        return nullptr;
    if (!program->initWithByteArrays(vShader, fShader, compileTimeDefines) || !program->link()) {
        // The object has not been autoreleased yet, so it is deleted directly; the destructor
        // frees whatever GL objects were created before the failure.
        delete program;
        return nullptr;
    }
    program->updateUniforms();
    program->autorelease();
    return program;
}

// Same sequence and same failure handling as createWithByteArrays(), with the sources read from
// files.
GLProgram* GLProgram::createWithFilenames(const std::string& vShaderFile, const std::string& fShaderFile,
                                          const std::string& compileTimeDefines)
{
    auto* program = new (std::nothrow) GLProgram();
    if (!program)
        return nullptr;
    if (!program->initWithFilenames(vShaderFile, fShaderFile, compileTimeDefines) || !program->link()) {
        delete program;
        return nullptr;
    }
    program->updateUniforms();
    program->autorelease();
    return program;
}

GLProgram::GLProgram()
{
    // -1 is the GL's own value for "no such uniform", and updateUniformLocation() drops writes to
    // it, so setters do nothing before updateUniforms() has run.
    for (auto& location : _builtInUniforms)
        location = -1;
}

GLProgram::~GLProgram()
{
    // Shader names are still set here only if linking did not succeed, because link() deletes them
    // and zeroes both fields on success.
    if (_vertShader)
        glDeleteShader(_vertShader);
    if (_fragShader)
        glDeleteShader(_fragShader);
    if (_program)
        GL::deleteProgram(_program);
}

std::string GLProgram::getDescription() const
{
    // snprintf cuts the text to fit the buffer and always terminates it.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<std::size_t>(this), static_cast<int>(_program), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return buffer;
}

// Turns a list separated by semicolons into define lines: "A;B 1" becomes "\n#define A\n#define B
// 1\n". A value follows its name after a space, as in the source language.
std::string GLProgram::definesText(const std::string& compileTimeDefines)
{
    if (compileTimeDefines.empty())
        return std::string();
    std::string text;
    std::size_t start = 0;
    while (start < compileTimeDefines.size()) {
        std::size_t end = compileTimeDefines.find(';', start);
        if (end == std::string::npos)
            end = compileTimeDefines.size();
        // Skips empty entries, so "A;;B" or a trailing semicolon does not produce a #define
        // without a name.
        if (end > start)
            text += "\n#define " + compileTimeDefines.substr(start, end - start);
        start = end + 1;
    }
    return text + "\n";
}

namespace {

// The directive a source line holds ("version", "extension", "ifdef" ...),
// empty for any other line.
std::string directiveOf(const std::string& line)
{
    // Blanks are legal before and after the '#', so "  #  ifdef X" also yields "ifdef".
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return std::string();
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos)
        return std::string();
    // Only letters belong to the name, so "#if(X)" yields "if".
    std::size_t end = i;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
        ++end;
    return line.substr(i, end - i);
}

// Used to count nesting: each of these adds one level and "endif" takes it away, while "else" and
// "elif" leave the depth as it is.
bool opensConditional(const std::string& directive)
{
    return directive == "if" || directive == "ifdef" || directive == "ifndef";
}

// A line the compiler takes before any declaration: blank, a comment, an
// extension or a conditional around such lines.
bool isPrologueLine(const std::string& line, const std::string& directive)
{
    if (directive == "extension" || opensConditional(directive) || directive == "else" || directive == "elif" ||
        directive == "endif")
        return true;
    const std::size_t i = line.find_first_not_of(" \t\r\n");
    return i == std::string::npos || line.compare(i, 2, "//") == 0;
}

} // namespace

// Builds the text given to the compiler in the order version, prologue, precision header, shared
// uniforms, defines, body. Line numbers in a compile log count in this text, not in the source
// passed in. The source must not be null; compileShader() checks that.
std::string GLProgram::composeShaderSource(bool vertex, const std::string& defines, const char* source)
{
    std::vector<std::string> lines;
    for (const char* p = source; *p;) {
        const char* eol = std::strchr(p, '\n');
        // The length includes the newline, so adding it to p lands on the next line, or on the
        // terminator after the last one.
        const std::size_t len = eol ? static_cast<std::size_t>(eol - p + 1) : std::strlen(p);
        lines.emplace_back(p, len);
        // A last line without a newline would otherwise run into the text appended after it.
        if (lines.back().back() != '\n')
            lines.back() += '\n';
        p += len;
    }

    // The GL takes "#version" only as the very first line and "#extension"
    // only before any declaration, so both go above the headers. The source's
    // opening run of extensions (with the conditionals around them) moves as
    // a whole, so an extension inside a conditional stays inside it; other
    // extensions outside any conditional move up on their own.
    std::string version;
    std::string prologue;
    std::string body;
    std::size_t prologueEnd = 0; // lines before it form the opening run, conditionals balanced
    int depth = 0;
    // First pass: find how far the opening run reaches. A version line does not end it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string directive = directiveOf(lines[i]);
        if (directive != "version" && !isPrologueLine(lines[i], directive))
            break;
        depth += opensConditional(directive) ? 1 : directive == "endif" ? -1 : 0;
        // The end moves only when every conditional is closed. For "#ifdef A", "precision ...",
        // "#endif" the loop stops at the second line with depth 1, so prologueEnd stays 0 and the
        // "#ifdef" remains in the body with its "#endif".
        if (depth == 0)
            prologueEnd = i + 1;
    }
    depth = 0;
    // Second pass: hand out the lines. With "#version", "#extension X", "uniform ...", "#extension
    // Y", prologueEnd is 2; X moves as part of the run, Y because it stands at depth 0, and only
    // the uniform line goes to the body.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string directive = directiveOf(lines[i]);
        if (directive == "version" && depth == 0 && version.empty())
            version = lines[i];
        else if (i < prologueEnd || (directive == "extension" && depth == 0))
            prologue += lines[i];
        else
            body += lines[i];
        // The run before prologueEnd is balanced, so counting starts at depth 0 right after it.
        // The update comes after the line is placed, so a directive is judged by the depth outside
        // it.
        if (i >= prologueEnd)
            depth += opensConditional(directive) ? 1 : directive == "endif" ? -1 : 0;
    }

    std::string text = version + prologue;
    text += vertex ? SHADER_HEADER_VERTEX : SHADER_HEADER_FRAGMENT;
    text += SHADER_UNIFORMS;
    // The defines precede the body so that its conditionals can test them.
    text += defines;
    text += body;
    return text;
}

// Compiles and attaches the stages but does not link, which leaves room for bindAttribLocation()
// calls before link(). A null source skips its stage. On false the GL objects made so far stay in
// the fields for the destructor.
bool GLProgram::initWithByteArrays(const char* vShader, const char* fShader, const std::string& compileTimeDefines)
{
    _program = glCreateProgram();
    const std::string defines = definesText(compileTimeDefines);
    _vertShader = _fragShader = 0;
    if (vShader && !compileShader(&_vertShader, GL_VERTEX_SHADER, vShader, defines))
        return false;
    if (fShader && !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fShader, defines))
        return false;
    if (_vertShader)
        glAttachShader(_program, _vertShader);
    if (_fragShader)
        glAttachShader(_program, _fragShader);
    // Cached values describe an earlier GL program and would suppress writes the new one needs.
    _hashForUniforms.clear();
    return true;
}

bool GLProgram::initWithFilenames(const std::string& vShaderFile, const std::string& fShaderFile,
                                  const std::string& compileTimeDefines)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string vertex = files->getStringFromFile(files->fullPathForFilename(vShaderFile));
    const std::string fragment = files->getStringFromFile(files->fullPathForFilename(fShaderFile));
    return initWithByteArrays(vertex.c_str(), fragment.c_str(), compileTimeDefines);
}

// The new shader name is stored through the pointer before compiling, so a shader that fails to
// compile is still known to its owner and gets deleted with it.
bool GLProgram::compileShader(std::uint32_t* shader, std::uint32_t type, const char* source, const std::string& defines)
{
    if (!source)
        return false;
    *shader = glCreateShader(type);
    const std::string text = composeShaderSource(type == GL_VERTEX_SHADER, defines, source);
    const GLchar* sources[] = {text.c_str()};
    // A null length array tells the GL that the string ends at its terminator.
    glShaderSource(*shader, 1, sources, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        log("GLProgram: failed to compile the %s shader: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
            infoLog(*shader, false).c_str());
        return false;
    }
    return true;
}

bool GLProgram::link()
{
    if (!_program)
        return false;
    // Attribute bindings take effect only at the next link, so they have to be set before
    // glLinkProgram.
    for (const auto& attribute : kFixedAttributes)
        glBindAttribLocation(_program, attribute.location, attribute.name);
    glLinkProgram(_program);
    GLint status = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        // Active attributes and uniforms can be read only from a linked program, hence after the
        // status check.
        parseVertexAttribs();
        parseUniforms();
        // The linked program no longer needs its shader objects. The GL keeps a deleted shader
        // alive while it is attached, so this only marks it for removal together with the program.
        if (_vertShader)
            glDeleteShader(_vertShader);
        if (_fragShader)
            glDeleteShader(_fragShader);
        _vertShader = _fragShader = 0;
        return true;
    }
    // The log has to be read before the program is deleted.
    log("GLProgram: failed to link program %u: %s", _program, infoLog(_program, true).c_str());
    GL::deleteProgram(_program);
    // Zero keeps the destructor from deleting the program a second time.
    _program = 0;
    return false;
}

void GLProgram::parseVertexAttribs()
{
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count < 1)
        return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    std::vector<GLchar> name(static_cast<std::size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        VertexAttrib attribute;
        GLsizei length = 0;
        glGetActiveAttrib(_program, i, maxLength, &length, &attribute.size, &attribute.type, name.data());
        // The GL reports the length without the terminator, and the buffer has one element more
        // than the longest name, so this index stays in range.
        name[length] = '\0';
        attribute.name = name.data();
        attribute.index = static_cast<std::uint32_t>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[attribute.name] = attribute;
    }
}

// Fills the table of the program's own uniforms, keyed by name; built-in ones are handled by
// updateUniforms().
void GLProgram::parseUniforms()
{
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1)
        return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<GLchar> name(static_cast<std::size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        GLsizei length = 0;
        glGetActiveUniform(_program, i, maxLength, &length, &uniform.size, &uniform.type, name.data());
        name[length] = '\0';
        std::string text = name.data();
        if (text.compare(0, 3, "GE_") == 0)
            continue;
        // The GL reports an array as "u_colors[0]". It is stored as "u_colors", whose location is
        // that of the first element.
        const std::size_t bracket = text.rfind('[');
        if (bracket != std::string::npos)
            text.resize(bracket);
        uniform.name = text;
        uniform.location = glGetUniformLocation(_program, text.c_str());
        _userUniforms[text] = uniform;
    }
}

// Must follow a successful link, since linking assigns the locations. Besides the lookup it
// derives the flags and assigns the texture units.
void GLProgram::updateUniforms()
{
    for (int i = 0; i < UNIFORM_MAX; ++i)
        _builtInUniforms[i] = _program ? glGetUniformLocation(_program, BUILTIN_UNIFORM_NAMES[i]) : -1;
    auto has = [this](int index) { return _builtInUniforms[index] != -1; };
    _flags = 0;
    if (has(UNIFORM_TIME) || has(UNIFORM_SIN_TIME) || has(UNIFORM_COS_TIME))
        _flags |= FLAG_TIME;
    if (has(UNIFORM_NORMAL_MATRIX))
        _flags |= FLAG_NORMAL;
    if (has(UNIFORM_MVP_MATRIX))
        _flags |= FLAG_MVP;
    if (has(UNIFORM_MV_MATRIX))
        _flags |= FLAG_MV;
    if (has(UNIFORM_P_MATRIX))
        _flags |= FLAG_P;
    if (has(UNIFORM_RANDOM01))
        _flags |= FLAG_RANDOM;
    // glUniform calls act on the current program, so it is made current before the samplers are
    // set, and it stays current afterwards.
    use();
    // Ties GE_Texture0 to GE_Texture3 to units 0 to 3. A sampler's unit is part of the program's
    // state, so setting it once is enough.
    for (int unit = 0; unit < 4; ++unit)
        if (has(UNIFORM_SAMPLER0 + unit))
            setUniformLocationWith1i(_builtInUniforms[UNIFORM_SAMPLER0 + unit], unit);
}

// Returns a pointer into the program's own table, or null for an unknown name. GE_ names are not
// found here because parseUniforms() leaves them out.
const Uniform* GLProgram::getUniform(const std::string& name) const
{
    auto it = _userUniforms.find(name);
    return it == _userUniforms.end() ? nullptr : &it->second;
}

const VertexAttrib* GLProgram::getVertexAttrib(const std::string& name) const
{
    auto it = _vertexAttribs.find(name);
    return it == _vertexAttribs.end() ? nullptr : &it->second;
}

std::int32_t GLProgram::getAttribLocation(const std::string& name) const
{
    return glGetAttribLocation(_program, name.c_str());
}

// Asks the GL directly, so it also finds GE_ uniforms; -1 means the name is not active.
std::int32_t GLProgram::getUniformLocation(const std::string& name) const
{
    return glGetUniformLocation(_program, name.c_str());
}

// Has no effect on an already linked program until link() runs again, and link() then sets the
// names in kFixedAttributes anew.
void GLProgram::bindAttribLocation(const std::string& name, std::uint32_t index) const
{
    glBindAttribLocation(_program, index, name.c_str());
}

std::string GLProgram::getVertexShaderLog() const
{
    return infoLog(_vertShader, false);
}

std::string GLProgram::getFragmentShaderLog() const
{
    return infoLog(_fragShader, false);
}

void GLProgram::use()
{
    GL::useProgram(_program);
}

// Forgets the GL names without deleting anything, so the destructor will not touch them either.
// The value cache goes too, as it mirrors the state of the forgotten program.
void GLProgram::reset()
{
    _program = _vertShader = _fragShader = 0;
    for (auto& location : _builtInUniforms)
        location = 0;
    _hashForUniforms.clear();
}

// Tells whether a value must be sent, and records it as sent when it returns true, so the caller
// has to make the GL call then. The comparison is on raw bytes: 0.0 and -0.0 count as different.
bool GLProgram::updateUniformLocation(std::int32_t location, const void* data, unsigned bytes)
{
    if (location < 0)
        return false;
    auto it = _hashForUniforms.find(location);
    if (it == _hashForUniforms.end()) {
        auto& cached = _hashForUniforms[location];
        cached.bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + bytes);
        return true;
    }
    auto& cached = it->second.bytes;
    // A longer array than before cannot be compared in full, so it replaces the entry and is sent.
    if (cached.size() < bytes) {
        cached.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + bytes);
        return true;
    }
    if (std::memcmp(cached.data(), data, bytes) == 0)
        return false;
    // A shorter array overwrites only its own part. After 64 bytes, a write of 16 replaces the
    // first 16 and keeps the other 48, just as the GL keeps the array elements that were not
    // written.
    std::memcpy(cached.data(), data, bytes);
    return true;
}

// Every setter: compare with the value cache, then one GL call when changed.
#define GE_UNIFORM_SETTER(bytes, data, call)                                                                           \
    if (updateUniformLocation(location, data, bytes)) {                                                                \
        ++GL::callCounts().uniform;                                                                                    \
        call;                                                                                                          \
    }

// In the setters below the byte count is components times 4 times count; it must match what the GL
// call reads, or a change beyond it would go unnoticed.
void GLProgram::setUniformLocationWith1i(std::int32_t location, std::int32_t i1)
{
    GE_UNIFORM_SETTER(4, &i1, glUniform1i(location, i1))
}
void GLProgram::setUniformLocationWith2iv(std::int32_t location, const std::int32_t* ints, unsigned count)
{
    GE_UNIFORM_SETTER(8 * count, ints, glUniform2iv(location, count, ints))
}
void GLProgram::setUniformLocationWith3iv(std::int32_t location, const std::int32_t* ints, unsigned count)
{
    GE_UNIFORM_SETTER(12 * count, ints, glUniform3iv(location, count, ints))
}
void GLProgram::setUniformLocationWith4iv(std::int32_t location, const std::int32_t* ints, unsigned count)
{
    GE_UNIFORM_SETTER(16 * count, ints, glUniform4iv(location, count, ints))
}
void GLProgram::setUniformLocationWith1f(std::int32_t location, float f1)
{
    GE_UNIFORM_SETTER(4, &f1, glUniform1f(location, f1))
}
void GLProgram::setUniformLocationWith2f(std::int32_t location, float f1, float f2)
{
    // The separate arguments are gathered into an array only so that the cache can compare them as
    // one block.
    const float v[] = {f1, f2};
    GE_UNIFORM_SETTER(8, v, glUniform2f(location, f1, f2))
}
void GLProgram::setUniformLocationWith3f(std::int32_t location, float f1, float f2, float f3)
{
    const float v[] = {f1, f2, f3};
    GE_UNIFORM_SETTER(12, v, glUniform3f(location, f1, f2, f3))
}
void GLProgram::setUniformLocationWith4f(std::int32_t location, float f1, float f2, float f3, float f4)
{
    const float v[] = {f1, f2, f3, f4};
    GE_UNIFORM_SETTER(16, v, glUniform4f(location, f1, f2, f3, f4))
}
void GLProgram::setUniformLocationWith1fv(std::int32_t location, const float* floats, unsigned count)
{
    GE_UNIFORM_SETTER(4 * count, floats, glUniform1fv(location, count, floats))
}
void GLProgram::setUniformLocationWith2fv(std::int32_t location, const float* floats, unsigned count)
{
    GE_UNIFORM_SETTER(8 * count, floats, glUniform2fv(location, count, floats))
}
void GLProgram::setUniformLocationWith3fv(std::int32_t location, const float* floats, unsigned count)
{
    GE_UNIFORM_SETTER(12 * count, floats, glUniform3fv(location, count, floats))
}
void GLProgram::setUniformLocationWith4fv(std::int32_t location, const float* floats, unsigned count)
{
    GE_UNIFORM_SETTER(16 * count, floats, glUniform4fv(location, count, floats))
}
void GLProgram::setUniformLocationWithMatrix2fv(std::int32_t location, const float* matrices, unsigned count)
{
    // OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument, so matrices are passed in
    // column order.
    GE_UNIFORM_SETTER(16 * count, matrices, glUniformMatrix2fv(location, count, GL_FALSE, matrices))
}
void GLProgram::setUniformLocationWithMatrix3fv(std::int32_t location, const float* matrices, unsigned count)
{
    // Nine tightly packed floats per matrix, 36 bytes, with no padding between columns.
    GE_UNIFORM_SETTER(36 * count, matrices, glUniformMatrix3fv(location, count, GL_FALSE, matrices))
}
void GLProgram::setUniformLocationWithMatrix4fv(std::int32_t location, const float* matrices, unsigned count)
{
    GE_UNIFORM_SETTER(64 * count, matrices, glUniformMatrix4fv(location, count, GL_FALSE, matrices))
}

#undef GE_UNIFORM_SETTER

// Takes the top model-view matrix from the director, or identity when no director exists.
void GLProgram::setUniformsForBuiltins()
{
    setUniformsForBuiltins(Director::hasInstance()
                               ? Director::getInstance()->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW)
                               : Mat4::IDENTITY);
}

// Sends the built-in values this program uses. The program must be current, as this method does
// not call use().
void GLProgram::setUniformsForBuiltins(const Mat4& modelView)
{
    Director* director = Director::hasInstance() ? Director::getInstance() : nullptr;
    const Mat4& projection =
        director ? director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION) : Mat4::IDENTITY;

    if (_flags & FLAG_P)
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    if (_flags & FLAG_MV)
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    if (_flags & FLAG_MVP) {
        // Multiplied in this order so that a vertex goes through the model-view transform first
        // and the projection second.
        const Mat4 mvp = projection * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags & FLAG_NORMAL) {
        Mat4 mv = modelView;
        // Normals are directions, so the translation is cleared before the inverse transpose is
        // taken. That inverse keeps normals perpendicular under uneven scaling: a scale of (2, 1,
        // 1) becomes (0.5, 1, 1).
        mv.m[12] = mv.m[13] = mv.m[14] = 0.0f;
        Mat4 normal = mv.getInversed();
        normal.transpose();
        // Picks the upper left 3x3 part out of the column-ordered 4x4 matrix, leaving out elements
        // 3, 7 and 11.
        const float n[9] = {normal.m[0], normal.m[1], normal.m[2], normal.m[4], normal.m[5],
                            normal.m[6], normal.m[8], normal.m[9], normal.m[10]};
        setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], n, 1);
    }
    if (_flags & FLAG_TIME) {
        // Time is counted in frames, not read from a clock. After 120 frames with an interval of
        // 1/60, t is 2 and GE_Time is (0.2, 2, 4, 8).
        const float t =
            director ? static_cast<float>(director->getTotalFrames()) * director->getAnimationInterval() : 0.0f;
        // One flag covers all three time uniforms; any that the program lacks has location -1 and
        // is dropped by the setter.
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], t / 10.0f, t, t * 2, t * 4);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
    }
    if (_flags & FLAG_RANDOM) {
        const float scale = 4.656613e-10f;
        // The scale brings rand() down to fractions: where RAND_MAX is 2147483647 the largest
        // result is about 1. Four new numbers are drawn on each call, so this uniform seldom
        // benefits from the value cache.
        const float x = std::rand() * scale, y = std::rand() * scale, z = std::rand() * scale, w = std::rand() * scale;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

} // namespace ge
