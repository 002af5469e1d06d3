/*
 * Follows shader programs from source text to the values they hand to GL: composing the source,
 * compiling and linking, caching by key, and applying program states with their attributes,
 * textures and uniforms. The tests of pure text need no GL context and run without the renderer
 * fixture. Where calls are counted, the counters are reset just before the measured step, and
 * later counts in the same test add up from that reset. Programs created here belong to the
 * autorelease pool, which is why the reference counts include one for it.
 */
#include "RendererFixture.h"

#include "engine/renderer/BuiltinShaders.h"
#include "engine/renderer/GLProgram.h"

namespace ge {
namespace test {

using GLProgramTest = RendererFixture;

TEST_F(GLProgramTest, EveryBuiltinProgramCompilesAndLinks)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getFailedBuiltinCount(), 0);
    std::size_t count = 0;
    const BuiltinProgram* rows = builtinPrograms(&count);
    // The count is fixed on purpose: adding or removing a row in the table means changing this
    // number too.
    ASSERT_EQ(count, 35u);
    for (std::size_t i = 0; i < count; ++i) {
        GLProgram* program = cache->getGLProgram(rows[i].key);
        ASSERT_NE(program, nullptr) << rows[i].key;
        EXPECT_NE(program->getProgram(), 0u) << rows[i].key;
    }
    // Two lookups of one key must give the same object, while an unknown key gives null rather
    // than a fallback program.
    EXPECT_EQ(cache->getGLProgram("ShaderPositionTextureColor"), cache->getGLProgram("ShaderPositionTextureColor"));
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    EXPECT_EQ(cache->getGLProgram("ShaderPosition_uColor")->getAttribLocation("aVertex"), -1);
}

TEST_F(GLProgramTest, LitProgramsRebuildInPlace)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* lit = cache->getGLProgram("Shader3DPositionNormal");
    cache->reloadDefaultGLProgramsRelativeToLights();
    // The rebuild has to keep the object and change only what is inside it, since a pointer taken
    // before the reload, like this one, must stay usable.
    EXPECT_EQ(cache->getGLProgram("Shader3DPositionNormal"), lit);
    EXPECT_NE(lit->getProgram(), 0u);
    // The space after the 1 is part of the search, so a larger value such as 16 would not match.
    EXPECT_NE(cache->lightDefines().find("#define MAX_POINT_LIGHT_NUM 1 "), std::string::npos);
}

TEST(GLProgramText, DefinesText)
{
    // Each non-empty piece between semicolons becomes one #define line, and one newline leads the
    // whole text. Empty pieces vanish, so "A;;B;" yields just the lines for A and B, and an empty
    // list yields no text at all, not even the leading newline.
    const struct {
        const char* defines;
        const char* text;
    } cases[] = {
        {"", ""},
        {"A", "\n#define A\n"},
        {"A;B=2", "\n#define A\n#define B=2\n"},
        {"A;;B;", "\n#define A\n#define B\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GLProgram::definesText(c.defines), c.text) << c.defines;
}

TEST(GLProgramText, ExtensionLinesGoAboveTheHeaders)
{
    // The first argument picks the stage, false for fragment and true for vertex. GLSL wants
    // #extension lines ahead of any other statement, so the one in the body has to be lifted above
    // the precision lines the headers bring.
    const std::string text = GLProgram::composeShaderSource(
        false, "\n#define X\n", "#extension GL_OES_standard_derivatives : enable\nvoid main() {}\n");
    // rfind with position 0 can match only at the very start, which makes it a starts-with test.
    EXPECT_EQ(text.rfind("#extension GL_OES_standard_derivatives : enable\n", 0), 0u);
    EXPECT_NE(text.find("precision mediump float;\n precision mediump int;\n"), std::string::npos);
    // The defines sit between the end of the headers and the shader's own code, so they can steer
    // the body but not the headers.
    EXPECT_LT(text.find("//GE INCLUDES END"), text.find("#define X"));
    EXPECT_LT(text.find("#define X"), text.find("void main"));
    const std::string vertex = GLProgram::composeShaderSource(true, "", "void main() {}\n");
    EXPECT_EQ(vertex.rfind("precision highp float;\n precision highp int;\n", 0), 0u);
}

TEST_F(GLProgramTest, ExtensionShaderCompilesAndFailuresAreReported)
{
    // GE_MVPMatrix is not declared here: the shader compiles only because the composed headers
    // declare it.
    const char* vertex = "attribute vec4 a_position; void main() { gl_Position = GE_MVPMatrix * a_position; }\n";
    const char* fragment = "#extension GL_OES_standard_derivatives : enable\n"
                           "void main() { gl_FragColor = vec4(dFdx(gl_FragCoord.x)); }\n";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getProgram(), 0u);

    // A compile error gives null instead of an object without a usable program, so callers need
    // only a null check.
    EXPECT_EQ(GLProgram::createWithByteArrays(vertex, "void main() { gl_FragColor = undeclared; }\n"), nullptr);
    // Links fail when a varying the fragment stage reads is never written.
    EXPECT_EQ(GLProgram::createWithByteArrays(vertex, "varying vec4 v_x; void main() { gl_FragColor = v_x; }\n"),
              nullptr);
}

TEST_F(GLProgramTest, VersionAndConditionalExtensionsComeBeforeTheHeaders)
{
    // Both stages carry a version line, and in the fragment shader a comment stands before it, so
    // the composer can't assume the version is the first line of the source.
    const char* vertex = "#version 100\n"
                         "attribute vec4 a_position; void main() { gl_Position = GE_MVPMatrix * a_position; }\n";
    const char* fragment = "// derivatives where the GPU has them\n"
                           "#version 100\n"
                           "#ifdef GL_OES_standard_derivatives\n"
                           "#extension GL_OES_standard_derivatives : enable\n"
                           "#endif\n"
                           "#extension GL_EXT_shader_texture_lod : enable\n"
                           "void main() {\n"
                           "#ifdef GL_OES_standard_derivatives\n"
                           "    gl_FragColor = vec4(dFdx(gl_FragCoord.x));\n"
                           "#else\n"
                           "    gl_FragColor = vec4(1.0);\n"
                           "#endif\n"
                           "}\n";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getProgram(), 0u);

    // The version line first; the conditional travels whole, ahead of the headers.
    const std::string text = GLProgram::composeShaderSource(false, "", fragment);
    EXPECT_EQ(text.rfind("#version 100\n// derivatives where the GPU has them\n#ifdef GL_OES_standard_derivatives\n"
                         "#extension GL_OES_standard_derivatives : enable\n#endif\n"
                         "#extension GL_EXT_shader_texture_lod : enable\n",
                         0),
              0u)
        << text;
    // The #endif is followed at once by the second extension, which shows that nothing was put
    // inside or right after the conditional block.
    EXPECT_LT(text.find("#endif\n#extension"), text.find("precision"));
    // The search starts at 1 to step over the version line at position 0; a second copy left
    // behind in the body would be found and fail the test.
    EXPECT_EQ(text.find("#version", 1), std::string::npos);
}

TEST_F(GLProgramTest, UniformValueCacheSkipsUnchangedValues)
{
    const char* vertex = "attribute vec4 a_position; void main() { gl_Position = GE_MVPMatrix * a_position; }\n";
    const char* fragment = "uniform float u_f; uniform vec4 u_arr[4]; uniform vec4 GE_extra;\n"
                           "void main() { gl_FragColor = u_arr[0] * u_f + u_arr[3] + GE_extra; }\n";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    const Uniform* array = program->getUniform("u_arr");
    ASSERT_NE(array, nullptr);
    // GL reports an active array as "u_arr[0]", yet the lookup takes the bare name. The size
    // counts elements, so four vec4 values give 4 and not 16.
    EXPECT_EQ(array->size, 4);
    // GE_extra is kept out of the table of user uniforms, although the linked program has it and
    // GL gives it a location.
    EXPECT_EQ(program->getUniform("GE_extra"), nullptr);
    EXPECT_NE(program->getUniformLocation("GE_extra"), -1);

    // glUniform calls write to the program in use, so it must be made current before any value is
    // set.
    program->use();
    const std::int32_t f = program->getUniform("u_f")->location;
    GL::resetCallCounts();
    program->setUniformLocationWith1f(f, 0.5f);
    program->setUniformLocationWith1f(f, 0.5f);
    EXPECT_EQ(GL::callCounts().uniform, 1u);
    // -0.0f equals 0.0f in a float comparison, yet both calls must reach GL, taking the count from
    // 1 to 3. The cache therefore has to compare stored bytes, not values.
    program->setUniformLocationWith1f(f, -0.0f);
    program->setUniformLocationWith1f(f, 0.0f);
    EXPECT_EQ(GL::callCounts().uniform, 3u);
    // Location -1 means the uniform isn't there; the call is dropped before it is counted.
    program->setUniformLocationWith1f(-1, 1.0f);
    EXPECT_EQ(GL::callCounts().uniform, 3u);

    // A longer value grows the cache entry; a shorter one compares its prefix only.
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    program->setUniformLocationWith4fv(array->location, two, 2);
    program->setUniformLocationWith4fv(array->location, two, 1);
    // Setting two elements stores eight floats and makes the fourth call. Setting one element then
    // compares only 1, 2, 3, 4 with the stored start, finds them equal and adds no call.
    EXPECT_EQ(GL::callCounts().uniform, 4u);

    // Built-in matrices reach GL only when they change.
    GL::resetCallCounts();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    const auto afterFirst = GL::callCounts().uniform;
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    EXPECT_EQ(GL::callCounts().uniform, afterFirst);
}

TEST_F(GLProgramTest, ProgramStateTextureUnits)
{
    const char* vertex = "attribute vec4 a_position; attribute vec4 a_color; varying vec4 v_c;\n"
                         "void main() { v_c = a_color; gl_Position = a_position; }\n";
    std::string fragment = "varying vec4 v_c;\n";
    std::string sum = "v_c";
    // All fourteen samplers are added into the colour, because the linker may drop a uniform that
    // doesn't affect the output and it would then have no location to query.
    for (int i = 0; i < 14; ++i) {
        fragment += "uniform sampler2D u_t" + std::to_string(i) + ";\n";
        sum += " + texture2D(u_t" + std::to_string(i) + ", vec2(0.0))";
    }
    fragment += "void main() { gl_FragColor = " + sum + "; }\n";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment.c_str());
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    // getOrCreateWithGLProgram shares one state per program, unlike create above, whose state is
    // the caller's own.
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(program), GLProgramState::getOrCreateWithGLProgram(program));

    state->setVertexAttribPointer("a_color", 4, GL_UNSIGNED_BYTE, true, 0, nullptr);
    // Bit n of the mask stands for attribute location n, so a_color at location 1 gives 1 << 1. An
    // attribute the program lacks adds no bit, as the next call shows.
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u << 1);
    state->setVertexAttribPointer("a_missing", 4, GL_FLOAT, false, 0, nullptr);
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u << 1);

    // Units 4 to 15 are handed out; the thirteenth texture uniform is refused.
    for (int i = 0; i < 14; ++i)
        state->setUniformTexture("u_t" + std::to_string(i), 7u);
    // The reset comes after the textures are set, so the counts cover only what apply sends.
    GL::resetCallCounts();
    state->apply(Mat4::IDENTITY);
    GLint unit = -1;
    glGetUniformiv(program->getProgram(), program->getUniform("u_t0")->location, &unit);
    // Units follow the order of the setUniformTexture calls: u_t0 gets 4 and u_t11 gets 4 + 11 =
    // 15. u_t12 would need unit 16, so it is refused and its sampler reads 0.
    EXPECT_EQ(unit, 4);
    glGetUniformiv(program->getProgram(), program->getUniform("u_t11")->location, &unit);
    EXPECT_EQ(unit, 15);
    glGetUniformiv(program->getProgram(), program->getUniform("u_t12")->location, &unit);
    EXPECT_EQ(unit, 0);
    // Twelve units, plus the refused uniforms' zero storage: texture 0 on unit 0.
    EXPECT_EQ(GL::callCounts().bindTexture, 13u);
    // Nothing has changed since the first apply, so the second must find every texture and uniform
    // value already in the caches.
    GL::resetCallCounts();
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(GL::callCounts().bindTexture, 0u);
    EXPECT_EQ(GL::callCounts().uniform, 0u);
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

TEST_F(GLProgramTest, KeysSwapForTexturesWithAlphaCompanions)
{
    Texture2D* plain = solidTexture(Color4B(1, 2, 3, 4));
    Texture2D* withAlpha = solidTexture(Color4B(1, 2, 3, 4));
    withAlpha->setAlphaTexture(solidTexture(Color4B(9, 9, 9, 9)));
    GLProgramCache* cache = GLProgramCache::getInstance();
    // The third row shows that the swapped key can't be built from the original by adding a
    // prefix. The last key has no counterpart and stays the same even for a texture with an alpha
    // companion.
    const struct {
        const char* key;
        const char* swapped;
    } cases[] = {
        {"ShaderPositionTextureColor", "#ShaderETC1ASPositionTextureColor"},
        {"ShaderPositionTextureColor_noMVP", "#ShaderETC1ASPositionTextureColor_noMVP"},
        {"ShaderUIGrayScale", "#ShaderETC1ASPositionTextureGray_noMVP"},
        {"ShaderPositionColor", "ShaderPositionColor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(c.key, withAlpha)->getGLProgram(),
                  cache->getGLProgram(c.swapped))
            << c.key;
        // The same keys with a plain texture must give the unswapped programs, so the choice
        // depends on the companion and not on the key alone.
        EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(c.key, plain)->getGLProgram(),
                  cache->getGLProgram(c.key))
            << c.key;
    }
    // An unknown key gives no state at all; the texture argument may be left out.
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchKey"), nullptr);
}

// A script may initialise a state again: it then holds only its new
// program, and the old one once no more.
TEST_F(GLProgramTest, ProgramStateInitialisedAgainHoldsOneProgram)
{
    const char* vertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }\n";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
    GLProgram* first = GLProgram::createWithByteArrays(vertex, fragment);
    GLProgram* second = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_TRUE(first && second);
    GLProgramState* state = GLProgramState::create(first);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(first->getReferenceCount(), 2u); // creation (pooled), the state's
    // Initialising with the program already held must leave the count at 2: one reference taken
    // and one given back, or none touched.
    EXPECT_TRUE(state->init(first));
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_TRUE(state->init(second));
    // The state gives up its reference to the old program, 2 to 1, and takes one on the new, 1 to
    // 2. The pool still holds both, so reading the counts here is valid.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(state->getGLProgram(), second);
}

TEST_F(GLProgramTest, AddingProgramsReplacesAndReleases)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    const char* vertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }\n";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
    GLProgram* first = GLProgram::createWithByteArrays(vertex, fragment);
    GLProgram* second = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_TRUE(first && second);
    // Our own reference guarantees that first outlives its removal from the cache, whatever the
    // pool does.
    first->retain();
    cache->addGLProgram(first, "test-key");
    EXPECT_EQ(first->getReferenceCount(), 3u); // creation (pooled), ours, the cache's
    // Adding the program under the key it already has must not add a reference, or the cache would
    // hold it twice and release it once.
    cache->addGLProgram(first, "test-key");
    EXPECT_EQ(first->getReferenceCount(), 3u);
    cache->addGLProgram(second, "test-key");
    // Replacing the entry drops the cache's reference, 3 to 2, leaving the pool's and ours.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(cache->getGLProgram("test-key"), second);
    // Adding null under a key removes the entry instead of storing a null.
    cache->addGLProgram(nullptr, "test-key");
    EXPECT_EQ(cache->getGLProgram("test-key"), nullptr);
    first->release();
}

} // namespace test
} // namespace ge
