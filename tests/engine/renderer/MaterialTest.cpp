/*
 * Loads material files from disk and follows them through to GL: techniques, passes, shaders,
 * samplers and render state are parsed, then a pass is bound and the resulting state is queried.
 * Each test gets its own temporary directory with two working shaders, one that doesn't compile
 * and a small white texture, and writes the material text it needs. The malformed inputs show
 * which failures yield no material and which yield one with parts left out.
 */
#include "RendererFixture.h"

#include "engine/foundation/Vec4.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/TextureCache.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ge {
namespace test {

class MaterialTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one must check for it
        // before it touches the disk.
        if (IsSkipped())
            return;
        char pattern[] = "/tmp/ge_material_XXXXXX";
        dir = mkdtemp(pattern);
        write("m.vert", "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v_uv;\n"
                        "void main() { v_uv = a_texCoord; gl_Position = GE_MVPMatrix * a_position; }\n");
        write("m.frag", "varying vec2 v_uv; uniform vec4 u_tint; uniform float u_gain; uniform sampler2D u_diffuse;\n"
                        "uniform vec4 u_auto;\n"
                        "void main() { gl_FragColor = texture2D(u_diffuse, v_uv) * u_tint * u_gain + u_auto; }\n");
        write("bad.frag", "void main() { gl_FragColor = nope; }\n");
        // A 4 by 4 image with four bytes per pixel, 64 bytes of 255: opaque white.
        std::vector<unsigned char> pixels(4 * 4 * 4, 255);
        Image* image = new Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), 4, 4, 8));
        ASSERT_TRUE(image->saveToFile(dir + "/tex.png", false));
        image->release();
    }
    void TearDown() override
    {
        // Any file a test writes must be listed here, or rmdir fails on a directory that isn't
        // empty. Removing a name that a test never wrote does no harm.
        for (const char* name : {"m.vert", "m.frag", "bad.frag", "tex.png", "a.material", "bad.material"})
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
        RendererFixture::TearDown();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next line loads it. Writing a name again replaces the old content.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
    std::string dir;
};

TEST_F(MaterialTest, TechniquesPassesRenderStateAndSamplers)
{
    // The file puts one setting on each level: depth test on the material, face culling on the
    // technique and blending on the pass. The second technique sets no uniforms and has an unknown
    // block ahead of its render state.
    write("a.material", "material box\n{\n"
                        "  renderState\n  {\n    depthTest = false\n  }\n"
                        "  technique lit\n  {\n"
                        "    renderState\n    {\n      cullFace = true\n    }\n"
                        "    pass\n    {\n"
                        "      shader\n      {\n"
                        "        vertexShader = " +
                            dir +
                            "/m.vert\n"
                            "        fragmentShader = " +
                            dir +
                            "/m.frag\n"
                            "        u_tint = 1.0, 0.5, 0.25, 1.0\n"
                            "        u_gain = 2.0\n"
                            "        u_auto = SOME_BINDING\n"
                            "        sampler u_diffuse\n        {\n"
                            "          path = " +
                            dir +
                            "/tex.png\n"
                            "          mipmap = TRUE\n"
                            "          wrapS = REPEAT\n"
                            "        }\n"
                            "      }\n"
                            "      renderState\n      {\n        blend = true\n        blendSrc = one\n        "
                            "blendDst = one_minus_src_alpha\n      }\n"
                            "    }\n"
                            "  }\n"
                            "  technique plain\n  {\n"
                            "    pass\n    {\n"
                            "      shader\n      {\n"
                            "        vertexShader = " +
                            dir +
                            "/m.vert\n"
                            "        fragmentShader = " +
                            dir +
                            "/m.frag\n"
                            "      }\n"
                            "      unknownBlock\n      {\n      }\n"
                            "      renderState\n      {\n        cullFace = true\n      }\n"
                            "    }\n"
                            "  }\n"
                            "}\n");
    Material* material = Material::createWithFilename(dir + "/a.material");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getName(), "box");
    ASSERT_EQ(material->getTechniqueCount(), 2u);
    // With no technique chosen yet, the first one in the file is current.
    Technique* lit = material->getTechnique();
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->getName(), "lit");
    // Each level keeps its own values in its own state block; they are merged only when a pass is
    // bound.
    EXPECT_FALSE(material->getStateBlock()->getDepthTest());
    EXPECT_TRUE(lit->getStateBlock()->getCullFace());

    Pass* pass = lit->getPassByIndex(0);
    ASSERT_NE(pass, nullptr);
    ASSERT_NE(pass->getGLProgramState(), nullptr);
    EXPECT_EQ(pass->getStateBlock()->getBlendDst(), static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    // Nothing in the test loads the image, so finding it in the cache under its path shows that
    // the sampler block did. The upper-case TRUE in the file still turns mipmaps on.
    Texture2D* texture = Director::getInstance()->getTextureCache()->getTextureForKey(dir + "/tex.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hasMipmaps());

    // A namespace outside the format ends the pass: its render state is not read.
    Technique* plain = material->getTechniqueByName("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->getPassByIndex(0)->getStateBlock()->getCullFace());
    material->setTechnique("plain");
    EXPECT_EQ(material->getTechnique(), plain);
    // An unknown name leaves the current technique as it was, rather than leaving the material
    // with none.
    material->setTechnique("missing");
    EXPECT_EQ(material->getTechnique(), plain);

    // Binding applies material, technique and pass blocks top-down; unbinding restores.
    ASSERT_TRUE(pass->bind(Mat4::IDENTITY));
    // The depth test comes from the material and the culling from the technique, though it is the
    // pass that is bound, so the parents' blocks must have been applied as well.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLProgram* program = pass->getGLProgramState()->getGLProgram();
    GLfloat tint[4] = {0, 0, 0, 0};
    glGetUniformfv(program->getProgram(), program->getUniform("u_tint")->location, tint);
    // The second of the four listed numbers arrives as the second component, which shows the text
    // was read as a vec4 and sent to GL by the bind.
    EXPECT_FLOAT_EQ(tint[1], 0.5f);
    GLint unit = -1;
    glGetUniformiv(program->getProgram(), program->getUniform("u_diffuse")->location, &unit);
    // Texture uniforms of a program state are given units from 4 upwards, and this is the first.
    EXPECT_EQ(unit, 4);
    pass->unbind();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // Two materials from one file share the program, not the program state.
    Material* again = Material::createWithFilename(dir + "/a.material");
    Pass* otherPass = again->getTechnique()->getPassByIndex(0);
    EXPECT_NE(otherPass->getGLProgramState(), pass->getGLProgramState());
    EXPECT_EQ(otherPass->getGLProgramState()->getGLProgram(), program);

    // A clone has its own techniques and keeps the current choice, "plain", but not the name, so
    // code that looks materials up by name can't rely on a copy.
    Material* copy = material->clone();
    EXPECT_EQ(copy->getName(), "");
    EXPECT_EQ(copy->getTechnique()->getName(), "plain");
    EXPECT_NE(copy->getTechnique(), plain);
}

TEST_F(MaterialTest, MalformedFilesFailCleanly)
{
    // A missing file gives null, whereas the empty file at the end of this test gives a material
    // without techniques. Callers have to handle both.
    EXPECT_EQ(Material::createWithFilename(dir + "/none.material"), nullptr);

    // The text closes only the shader and the pass; the technique and the material are left open
    // at the end of the file, and the load must still succeed.
    write("bad.material", "material broken\n{\n  technique t\n  {\n    pass\n    {\n      shader\n      {\n"
                          "        vertexShader = " +
                              dir +
                              "/m.vert\n"
                              "        fragmentShader = " +
                              dir +
                              "/bad.frag\n"
                              "      }\n    }\n");
    Material* broken = Material::createWithFilename(dir + "/bad.material");
    ASSERT_NE(broken, nullptr);
    // A shader that fails to compile leaves the pass without a program state: it draws nothing.
    ASSERT_EQ(broken->getTechniqueCount(), 1u);
    ASSERT_EQ(broken->getTechnique()->getPassCount(), 1u);
    Pass* pass = broken->getTechnique()->getPassByIndex(0);
    EXPECT_EQ(pass->getGLProgramState(), nullptr);
    // bind reports failure when there is no program state, so a caller must check the result
    // before drawing.
    EXPECT_FALSE(pass->bind(Mat4::IDENTITY));

    write("bad.material", "");
    Material* empty = Material::createWithFilename(dir + "/bad.material");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTechniqueCount(), 0u);
    EXPECT_EQ(empty->getName(), "");
}

// Values that read as null (an undefined variable, a variable dropped by
// opening the file narrowed to one material, a name cut short by a zero byte)
// leave their property out instead of ending the process.
TEST_F(MaterialTest, PropertiesWithoutValuesAreLeftOut)
{
    // The variable for the tint is defined outside the material block, so it is known when the
    // whole file is read but not when only the block is opened.
    std::string text = "${tint} = 1,1,1,1\nmaterial box\n{\n"
                       "  renderState\n  {\n    depthTest = ${undefined}\n  }\n"
                       "  technique t\n  {\n    pass\n    {\n      shader\n      {\n"
                       "        vertexShader = " +
                       dir + "/m.vert\n        fragmentShader = " + dir +
                       "/m.frag\n"
                       "        u_tint = ${tint}\n"
                       "        u_auto = ${undefined}\n"
                       "        u_";
    // The zero byte is added as a single character, since a C string literal holding it would be
    // cut off there when appended. The name in the file then ends after "u_".
    text += '\0';
    text += "gain = 2\n      }\n    }\n  }\n}\n";
    write("a.material", text);
    // An empty suffix opens the whole file; "#box" opens only that material, which loses the
    // tint's definition.
    for (const char* suffix : {"", "#box"}) {
        SCOPED_TRACE(suffix);
        Material* material = Material::createWithFilename(dir + "/a.material" + suffix);
        ASSERT_NE(material, nullptr);
        ASSERT_EQ(material->getTechniqueCount(), 1u);
        ASSERT_EQ(material->getTechnique()->getPassCount(), 1u);
        // The pass must still get its program state: a property without a value costs only that
        // property, not the shader around it.
        EXPECT_NE(material->getTechnique()->getPassByIndex(0)->getGLProgramState(), nullptr);
    }
}

} // namespace test
} // namespace ge
