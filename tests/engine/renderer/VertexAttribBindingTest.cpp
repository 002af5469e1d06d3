/*
 * Checks that a binding points GL's vertex attributes at the right bytes of a mesh's vertex
 * buffer. The fixture holds two shader programs and builds a quad from a given layout; tests make
 * a binding from that mesh part and a program state, then bind it and read GL's state back, or
 * draw through a material pass and read the middle pixel. Binding works with vertex-array objects
 * or with plain pointers, depending on what the GL offers. To cover the second way on a driver
 * that has the objects, the last test runs the others again in a child process with the extension
 * hidden.
 */
#include "RendererFixture.h"

#include "engine/3d/MeshVertexData.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/VertexAttribBinding.h"
#include "engine/renderer/VertexIndexBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the fresh-process test copies the list into its
// child's environment.
extern char** environ;

namespace ge {
namespace test {

namespace {

// Colour from the normal's x and y and the first texture coordinate, so a
// pointer at the wrong offset shows in the pixels.
const char* const kMeshVertex =
    "attribute vec4 a_position; attribute vec3 a_normal; attribute vec2 a_texCoord; varying vec4 v_c;\n"
    "void main() { v_c = vec4(a_normal.xy, a_texCoord.x, 1.0); gl_Position = GE_MVPMatrix * a_position; }\n";
// Declares no normal: the texture coordinate must still be found behind it.
const char* const kNoNormalVertex =
    "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec4 v_c;\n"
    "void main() { v_c = vec4(a_texCoord, 0.0, 1.0); gl_Position = GE_MVPMatrix * a_position; }\n";
// Links with both vertex shaders, so each of them has to declare v_c as a vec4.
const char* const kFragment = "varying vec4 v_c; void main() { gl_FragColor = v_c; }\n";

// One float entry of a vertex layout. The kind is stored unchecked, which lets a test pass -1 or
// 11 for components the binding has no attribute for.
MeshVertexAttrib component(std::int32_t kind, std::int32_t floats)
{
    MeshVertexAttrib attrib;
    attrib.size = floats;
    attrib.type = GL_FLOAT;
    attrib.attribute = kind;
    // Four bytes a float: a 3-float position takes 12.
    attrib.sizeInBytes = floats * 4;
    return attrib;
}

// What GL itself holds for one attribute, as opposed to what the binding believes it set.
struct Pointer {
    GLint enabled, size, stride;
    std::intptr_t offset;
};

// Reads the state in force now, which belongs to the bound vertex-array object if there is one, so
// call it between bind() and unbind(). The name must be an attribute the program really has, since
// the lookup is dereferenced unchecked.
Pointer pointerOf(GLProgram* program, const char* name)
{
    const GLuint location = program->getVertexAttrib(name)->index;
    Pointer p{};
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &p.enabled);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &p.size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &p.stride);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a vertex buffer attached, GL's "pointer" is a byte offset into that buffer, hence the
    // cast to an integer.
    p.offset = reinterpret_cast<std::intptr_t>(pointer);
    return p;
}

// Needs both the reported support and a loaded entry point. The tests for the two ways of binding
// skip on opposite answers, so one process runs just one of them.
bool hasVAO()
{
    return Configuration::getInstance()->supportsVertexArrayObject() && GL::ext().genVertexArrays;
}

} // namespace

class VertexAttribBindingTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked again before
        // anything touches GL.
        if (IsSkipped())
            return;
        meshProgram = GLProgram::createWithByteArrays(kMeshVertex, kFragment);
        noNormalProgram = GLProgram::createWithByteArrays(kNoNormalVertex, kFragment);
        ASSERT_TRUE(meshProgram && noNormalProgram);
        meshProgram->retain();
        noNormalProgram->retain();
    }
    void TearDown() override
    {
        // The kept states and meshes go before the programs, and both before the base fixture is
        // torn down.
        for (Ref* object : kept)
            object->release();
        // Still null if SetUp skipped before making the programs.
        if (meshProgram) {
            meshProgram->release();
            noNormalProgram->release();
        }
        RendererFixture::TearDown();
    }

    // Holds a reference until TearDown, so a test can use the object without releasing it. Null
    // passes straight through, leaving the caller to assert on it.
    template <typename T>
    T* keep(T* object)
    {
        if (object) {
            object->retain();
            kept.push_back(object);
        }
        return object;
    }

    // Asks for a state on each call: two calls with one program give the separate states that the
    // one-binding-per-state test compares.
    GLProgramState* stateOf(GLProgram* program) { return keep(GLProgramState::create(program)); }

    // A quad over the whole surface; each vertex carries the components in
    // order, with `filler` floats for a component of unknown kind.
    MeshIndexData* quadMesh(const std::vector<MeshVertexAttrib>& layout)
    {
        const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
        std::vector<float> vertices;
        for (const auto& corner : corners)
            for (const MeshVertexAttrib& attrib : layout) {
                const float position[3] = {corner[0], corner[1], 0};
                const float normal[3] = {0, 1, 0};
                const float texCoord[2] = {1, 0};
                // Known kinds may have at most 3, 3 and 2 floats, the lengths of these arrays; a
                // larger size would read past them. Any other kind has no source and is filled
                // with 0.5.
                const float* source = attrib.attribute == GLProgram::VERTEX_ATTRIB_POSITION    ? position
                                      : attrib.attribute == GLProgram::VERTEX_ATTRIB_NORMAL    ? normal
                                      : attrib.attribute == GLProgram::VERTEX_ATTRIB_TEX_COORD ? texCoord
                                                                                               : nullptr;
                for (int i = 0; i < attrib.size; ++i)
                    vertices.push_back(source ? source[i] : 0.5f);
            }
        MeshVertexData* data = keep(MeshVertexData::create(layout, vertices.data(), 4));
        // Two triangles, 0-1-2 and 3-2-1, sharing the diagonal from corner 1 to corner 2.
        return data ? data->addMeshIndexData("quad", {0, 1, 2, 3, 2, 1}) : nullptr;
    }

    // Tightly packed, so the offsets are 0, 12 and 24.
    static std::vector<MeshVertexAttrib> standardLayout()
    {
        return {component(GLProgram::VERTEX_ATTRIB_POSITION, 3), component(GLProgram::VERTEX_ATTRIB_NORMAL, 3),
                component(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2)};
    }

    // Draws the mesh part through a material pass that holds the binding.
    RGBA drawThroughPass(MeshIndexData* part, GLProgramState* state, VertexAttribBinding* binding)
    {
        Material* material = Material::createWithGLStateProgram(state);
        EXPECT_NE(material, nullptr);
        Pass* pass = material->getTechnique()->getPassByIndex(0);
        pass->setVertexAttribBinding(binding);
        // A cloned pass has to carry the same binding, not lose it or make another.
        EXPECT_EQ(pass->clone()->getVertexAttributeBinding(), binding);
        // The command lives on this stack frame and is queued by address, so render() has to run
        // before the function returns.
        MeshCommand mesh;
        const GLuint vbo = part->getVertexBuffer()->getVBO();
        const GLuint ibo = part->getIndexBuffer()->getVBO();
        // The 6 is the index count quadMesh gives its part.
        mesh.init(0, material, vbo, ibo, GL_TRIANGLES, GL_UNSIGNED_SHORT, 6, Mat4::IDENTITY, 0);
        mesh.setTransparent(false);
        mesh.genMaterialID(0, state, vbo, ibo, BlendFunc::DISABLE);
        renderer->addCommand(&mesh, nullptr);
        renderer->render();
        return pixelAt(32, 32);
    }

    // Both programs are retained by SetUp and released by TearDown.
    GLProgram* meshProgram = nullptr;
    GLProgram* noNormalProgram = nullptr;
    // Holds one reference for each entry, taken by keep().
    std::vector<Ref*> kept;
};

TEST_F(VertexAttribBindingTest, PointersFollowTheMeshLayout)
{
    // Position 12 bytes, normal 12, texture coordinate 8: stride 32.
    MeshIndexData* part = quadMesh(standardLayout());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getMeshVertexData()->getSizePerVertex(), 32);
    VertexAttribBinding* binding = VertexAttribBinding::create(part, stateOf(meshProgram));
    ASSERT_NE(binding, nullptr);
    // Bit n stands for attribute location n. Locations are looked up because the test doesn't fix
    // them; 0, 1 and 2 would give a mask of 7.
    const std::uint32_t expectedMask = (1u << meshProgram->getVertexAttrib("a_position")->index) |
                                       (1u << meshProgram->getVertexAttrib("a_normal")->index) |
                                       (1u << meshProgram->getVertexAttrib("a_texCoord")->index);
    EXPECT_EQ(binding->getVertexAttribsFlags(), expectedMask);

    binding->bind();
    const struct {
        const char* name;
        GLint size;
        std::intptr_t offset;
    } expected[] = {{"a_position", 3, 0}, {"a_normal", 3, 12}, {"a_texCoord", 2, 24}};
    for (const auto& e : expected) {
        const Pointer p = pointerOf(meshProgram, e.name);
        EXPECT_TRUE(p.enabled) << e.name;
        EXPECT_EQ(p.size, e.size) << e.name;
        EXPECT_EQ(p.stride, 32) << e.name;
        EXPECT_EQ(p.offset, e.offset) << e.name;
    }
    // The index buffer belongs to the binding too: without it an indexed draw would take its
    // indices from whatever was bound before.
    GLint elements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(static_cast<GLuint>(elements), part->getIndexBuffer()->getVBO());
    binding->unbind();
}

TEST_F(VertexAttribBindingTest, ComponentsWithoutAttributeKeepTheirBytes)
{
    // An unknown kind (as a model loader reports it) and a kind past the
    // table sit between the position and the normal; a program without
    // normals skips the normal too. Nothing shifts the later offsets.
    std::vector<MeshVertexAttrib> layout = standardLayout();
    // The layout becomes position at 0, unknown float at 12, kind 11 at 16, normal at 24 and
    // texture coordinate at 36, ending at 44.
    layout.insert(layout.begin() + 1, component(-1, 1));
    layout.insert(layout.begin() + 2, component(11, 2));
    MeshIndexData* part = quadMesh(layout);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getMeshVertexData()->getSizePerVertex(), 44);
    GLProgramState* state = stateOf(noNormalProgram);
    VertexAttribBinding* binding = VertexAttribBinding::create(part, state);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->getVertexAttribsFlags(), (1u << noNormalProgram->getVertexAttrib("a_position")->index) |
                                                    (1u << noNormalProgram->getVertexAttrib("a_texCoord")->index));
    binding->bind();
    EXPECT_EQ(pointerOf(noNormalProgram, "a_position").offset, 0);
    EXPECT_EQ(pointerOf(noNormalProgram, "a_texCoord").offset, 36);
    EXPECT_EQ(pointerOf(noNormalProgram, "a_texCoord").stride, 44);
    binding->unbind();

    // Texture coordinate (1, 0) reads as red.
    const RGBA pixel = drawThroughPass(part, state, binding);
    // A wrong offset would change the colour: starting at byte 12 reads the 0.5 filler, and
    // starting at 24 reads the normal's (0, 1), which is green.
    EXPECT_EQ(pixel.r, 255);
    EXPECT_EQ(pixel.g, 0);
}

TEST_F(VertexAttribBindingTest, OneBindingPerMeshPartAndProgramState)
{
    MeshIndexData* part = quadMesh(standardLayout());
    ASSERT_NE(part, nullptr);
    GLProgramState* first = stateOf(meshProgram);
    GLProgramState* second = stateOf(meshProgram);
    VertexAttribBinding* binding = VertexAttribBinding::create(part, first);
    ASSERT_NE(binding, nullptr);
    // The same part and state give back the existing binding; a second state gets its own, even
    // though its program is the same.
    EXPECT_EQ(VertexAttribBinding::create(part, first), binding);
    VertexAttribBinding* other = VertexAttribBinding::create(part, second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, binding);

    // What cannot be bound gives no binding at all.
    EXPECT_EQ(VertexAttribBinding::create(nullptr, first), nullptr);
    EXPECT_EQ(VertexAttribBinding::create(part, nullptr), nullptr);
    // Has indices but no vertex data, so there is no layout to bind.
    MeshIndexData* orphan = keep(MeshIndexData::create("orphan", nullptr, part->getIndexBuffer()));
    EXPECT_EQ(VertexAttribBinding::create(orphan, first), nullptr);
}

TEST_F(VertexAttribBindingTest, DrawsTheMeshThroughAPass)
{
    MeshIndexData* part = quadMesh(standardLayout());
    ASSERT_NE(part, nullptr);
    GLProgramState* state = stateOf(meshProgram);
    VertexAttribBinding* binding = VertexAttribBinding::create(part, state);
    ASSERT_NE(binding, nullptr);
    // Normal (0, 1, 0) and texture coordinate (1, 0) read as cyan.
    const RGBA pixel = drawThroughPass(part, state, binding);
    EXPECT_EQ(pixel.r, 0);
    EXPECT_EQ(pixel.g, 255);
    EXPECT_EQ(pixel.b, 255);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
}

TEST_F(VertexAttribBindingTest, WithVertexArrayObjectsBindIsOneCall)
{
    if (!hasVAO())
        GTEST_SKIP() << "the GL offers no vertex-array objects";
    MeshIndexData* part = quadMesh(standardLayout());
    ASSERT_NE(part, nullptr);
    VertexAttribBinding* first = VertexAttribBinding::create(part, stateOf(meshProgram));
    VertexAttribBinding* second = VertexAttribBinding::create(part, stateOf(meshProgram));
    ASSERT_TRUE(first && second);
    // Binding another one first makes the next bind a real change, and the counts start after it.
    first->bind();
    GL::resetCallCounts();
    second->bind();
    EXPECT_EQ(GL::callCounts().bindVAO, 1u);
    EXPECT_EQ(GL::callCounts().attribArray, 0u);
    // Repeating the bind reaches GL no further, so the count stays at 1; unbind() then makes the
    // second call.
    second->bind();
    EXPECT_EQ(GL::callCounts().bindVAO, 1u);
    second->unbind();
    EXPECT_EQ(GL::callCounts().bindVAO, 2u);
}

TEST_F(VertexAttribBindingTest, WithoutVertexArrayObjectsBindSetsEverything)
{
    if (hasVAO())
        GTEST_SKIP() << "covered by WithoutVertexArrayObjectsInAFreshProcess";
    MeshIndexData* part = quadMesh(standardLayout());
    ASSERT_NE(part, nullptr);
    VertexAttribBinding* binding = VertexAttribBinding::create(part, stateOf(meshProgram));
    ASSERT_NE(binding, nullptr);
    // Turns all attribute arrays off, so that bind() has to enable exactly three whatever ran
    // earlier.
    GL::enableVertexAttribs(0);
    GL::resetCallCounts();
    binding->bind();
    EXPECT_EQ(GL::callCounts().bindVAO, 0u);
    EXPECT_EQ(GL::callCounts().attribArray, 3u);
    GLint arrayBuffer = 0, elements = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(static_cast<GLuint>(arrayBuffer), part->getVertexBuffer()->getVBO());
    EXPECT_EQ(static_cast<GLuint>(elements), part->getIndexBuffer()->getVBO());
    EXPECT_EQ(pointerOf(meshProgram, "a_texCoord").offset, 24);
    // Clears both buffer bindings but leaves the attribute arrays enabled, which is why the second
    // bind below counts none.
    binding->unbind();
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(arrayBuffer, 0);
    EXPECT_EQ(elements, 0);
    // Bound again, only the pointers are set: the arrays are already on.
    GL::resetCallCounts();
    binding->bind();
    EXPECT_EQ(GL::callCounts().attribArray, 0u);
    binding->unbind();
}

// The GL driver can hide the extension from a new process; there the binding
// falls back to plain pointers, and the layout and pixel tests run that path.
TEST_F(VertexAttribBindingTest, WithoutVertexArrayObjectsInAFreshProcess)
{
    // The variable is already set in a child started here, or when a caller hides extensions
    // itself.
    if (!hasVAO() || std::getenv("MESA_EXTENSION_OVERRIDE"))
        GTEST_SKIP() << "already without vertex-array objects";
    // Runs the whole suite except this test, so the child doesn't start a child of its own.
    char filter[] = "--gtest_filter=VertexAttribBindingTest.*-*FreshProcess";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    // The leading minus tells Mesa to drop the extension from its list.
    std::vector<std::string> variables{"MESA_EXTENSION_OVERRIDE=-GL_OES_vertex_array_object"};
    // Leaves out an inherited override, which would compete with the one above, and GTEST_
    // settings, which could change what the child runs or reports. The 24 and 6 are the prefix
    // lengths.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MESA_EXTENSION_OVERRIDE=", 24) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            variables.push_back(*e);
    std::vector<char*> env;
    // Pointers are taken only once the vector is complete, since growing it can move the strings.
    // It has to outlive the spawn call.
    for (std::string& v : variables)
        env.push_back(&v[0]);
    env.push_back(nullptr);
    // The child's report goes to a file: its skip lines are not this test's.
    char log[] = "/tmp/ge_vab_child_XXXXXX";
    // mkstemp writes the final name into the array, which is used below to reopen and remove the
    // file.
    const int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    int status = 0;
    // Waits only for a child that started; a failed spawn is reported by the assertion further
    // down.
    if (spawned == 0)
        waitpid(child, &status, 0);
    std::ifstream in(log);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the assertions, since a failing ASSERT returns and would leave the file
    // behind.
    std::remove(log);
    ASSERT_EQ(spawned, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    // A skipped test still lets the child exit with 0, so success alone doesn't show that the
    // plain-pointer way ran. Only an OK line for that test does; if the extension stayed visible
    // it skipped, and so does this one.
    if (report.find("OK ] VertexAttribBindingTest.WithoutVertexArrayObjectsBindSetsEverything") == std::string::npos)
        GTEST_SKIP() << "the driver would not hide the extension";
}

} // namespace test
} // namespace ge
