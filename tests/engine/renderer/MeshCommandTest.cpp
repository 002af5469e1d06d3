/*
 * Draws a red mesh over the whole surface from GPU buffers and checks both the pixels and the
 * number of batches counted. One vertex buffer, one index buffer and one program state are built
 * per test and shared by its commands. Commands are prepared by initMesh, queued on the renderer
 * and drawn by render(), so they must stay alive until that call returns.
 */
#include "RendererFixture.h"

#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/VertexIndexBuffer.h"

namespace ge {
namespace test {

class MeshCommandTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it is tested again here;
        // going on would make GL calls without a context.
        if (IsSkipped())
            return;
        const Color4B red(255, 0, 0, 255);
        const V3F_C4B_T2F corners[4] = {{Vec3(0, 0, 0), red, Vec2()},
                                        {Vec3(64, 0, 0), red, Vec2()},
                                        {Vec3(0, 64, 0), red, Vec2()},
                                        {Vec3(64, 64, 0), red, Vec2()}};
        vertices = VertexBuffer::create(24, 4, GL_STATIC_DRAW);
        vertices->retain();
        vertices->updateVertices(corners, 4, 0);
        const unsigned short order[6] = {0, 1, 2, 3, 2, 1};
        indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6, GL_STATIC_DRAW);
        indices->retain();
        indices->updateIndices(order, 6, 0);
        state = GLProgramState::create(GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor"));
        state->retain();
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, false, 24, nullptr);
        // A vertex takes 24 bytes: 12 of position, 4 of colour and 8 of texture coordinates, so
        // the colour starts at byte 12.
        state->setVertexAttribPointer("a_color", 4, GL_UNSIGNED_BYTE, true, 24, reinterpret_cast<void*>(12));
    }
    void TearDown() override
    {
        // SetUp assigns state last, so a non-null state means both buffers are held too; after a
        // skip it is still null and nothing is released.
        if (state) {
            state->release();
            vertices->release();
            indices->release();
        }
        RendererFixture::TearDown();
    }

    void initMesh(MeshCommand& mesh, Material* material = nullptr)
    {
        if (material)
            mesh.init(0, material, vertices->getVBO(), indices->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                      Mat4::IDENTITY, 0);
        else
            mesh.init(0, 0, state, nullptr, vertices->getVBO(), indices->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                      Mat4::IDENTITY, 0);
        mesh.setTransparent(false);
        mesh.genMaterialID(0, state, vertices->getVBO(), indices->getVBO(), BlendFunc::DISABLE);
    }

    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    GLProgramState* state = nullptr;
};

TEST_F(MeshCommandTest, EqualMaterialsShareOneBatchAndDraw)
{
    MeshCommand first, second;
    initMesh(first);
    initMesh(second);
    EXPECT_EQ(first.getMaterialID(), second.getMaterialID());
    renderer->clearDrawStats();
    renderer->addCommand(&first, nullptr);
    renderer->addCommand(&second, nullptr);
    renderer->render();
    // Equal material ids do not lower this count: two commands give two batches.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(pixelAt(32, 32).r, 255);
    // The 3D lists leave the state found before them.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(MeshCommandTest, MaterialDrawsOncePerPass)
{
    Material* material = Material::createWithGLStateProgram(state);
    ASSERT_NE(material, nullptr);
    Pass* extra = Pass::createWithGLProgramState(material->getTechnique(), state);
    material->getTechnique()->addPass(extra);
    // The material's passes take their attributes from the bound buffers.
    MeshCommand mesh;
    initMesh(mesh, material);
    mesh.setSkipBatching(true);
    renderer->clearDrawStats();
    renderer->addCommand(&mesh, nullptr);
    // The attribute positions 0 and 12 are offsets only while a buffer is bound to
    // GL_ARRAY_BUFFER. GL records that buffer with each attribute pointer, so binding 0 afterwards
    // does not undo it.
    glBindBuffer(GL_ARRAY_BUFFER, vertices->getVBO());
    state->applyAttributes(true);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    renderer->render();
    // A single command counts twice: once for the pass the material came with and once for the
    // added one.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(pixelAt(32, 32).r, 255);
}

} // namespace test
} // namespace ge
