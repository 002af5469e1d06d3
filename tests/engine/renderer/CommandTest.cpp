#include "RendererFixture.h"

#include "engine/foundation/Vec4.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/CustomCommand.h"

#include <string>

namespace ge {
namespace test {

using CommandTest = RendererFixture;

TEST_F(CommandTest, MaterialIdsOfTrianglesCommands)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    Texture2D* green = solidTexture(Color4B(0, 255, 0, 255));
    V3F_C4B_T2F_Quad q = quad(0, 0, 1, 1);
    Mat4 moved;
    Mat4::createTranslation(5, 5, 0, &moved);

    QuadCommand a, b, c;
    a.init(0, red, programState(), BlendFunc::ALPHA_PREMULTIPLIED, &q, 1, Mat4::IDENTITY, 0);
    b.init(0, red, programState(), BlendFunc::ALPHA_PREMULTIPLIED, &q, 1, moved, 0);
    c.init(0, green, programState(), BlendFunc::ALPHA_PREMULTIPLIED, &q, 1, Mat4::IDENTITY, 0);
    EXPECT_NE(a.getMaterialID(), 0u);
    EXPECT_EQ(a.getMaterialID(), b.getMaterialID());
    EXPECT_NE(a.getMaterialID(), c.getMaterialID());
    EXPECT_FALSE(a.isSkipBatching());

    // Quad i uses 4i, 4i+1, 4i+2 and 4i+3, 4i+2, 4i+1.
    std::vector<V3F_C4B_T2F_Quad> quads(3, q);
    QuadCommand three;
    three.init(0, red, programState(), BlendFunc::DISABLE, quads.data(), 3, Mat4::IDENTITY, 0);
    ASSERT_EQ(three.getIndexCount(), 18);
    const unsigned short expected[6] = {8, 9, 10, 11, 10, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(three.getIndices()[12 + i], expected[i]);

    // A program state with values of its own never batches.
    GLProgramState* own =
        GLProgramState::create(GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture_uColor"));
    ASSERT_GT(own->getUniformCount(), 0u);
    own->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    QuadCommand custom;
    custom.init(0, red, own, BlendFunc::ALPHA_PREMULTIPLIED, &q, 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(custom.getMaterialID(), 0u);
    EXPECT_TRUE(custom.isSkipBatching());

    // An index count that is no multiple of 3 is rounded down.
    std::vector<unsigned short> indices(10, 0);
    TrianglesCommand triangles;
    triangles.init(0, red, programState(), BlendFunc::DISABLE, {&q.tl, indices.data(), 4, 10}, Mat4::IDENTITY, 0);
    EXPECT_EQ(triangles.getIndexCount(), 9);

    // Too many quads for the shared index array are cut, never over-read.
    std::vector<V3F_C4B_T2F_Quad> many(QuadCommand::kMaxQuads + 10, q);
    QuadCommand big;
    big.init(0, red, programState(), BlendFunc::DISABLE, many.data(), static_cast<long>(many.size()), Mat4::IDENTITY,
             0);
    EXPECT_EQ(big.getVertexCount(), QuadCommand::kMaxQuads * 4);
    EXPECT_EQ(big.getIndices()[big.getIndexCount() - 1], QuadCommand::kMaxQuads * 4 - 3);
}

TEST_F(CommandTest, ThreeDimensionalListsComeBetweenNegativeAndZero)
{
    std::string order;
    CustomCommand transparent3D, opaque3D, flat, negative;
    transparent3D.set3D(true);
    opaque3D.set3D(true);
    opaque3D.setTransparent(false);
    negative.init(-1);
    transparent3D.func = [&] { order += "transparent "; };
    opaque3D.func = [&] { order += "opaque "; };
    flat.func = [&] { order += "flat "; };
    negative.func = [&] { order += "negative "; };
    renderer->addCommand(&flat, nullptr);
    renderer->addCommand(&transparent3D, nullptr);
    renderer->addCommand(&opaque3D, nullptr);
    renderer->addCommand(&negative, nullptr);
    renderer->render();
    EXPECT_EQ(order, "negative opaque transparent flat ");
}

// What a queued command lives in stays until the frame is drawn: a command
// drawn first (a script's draw handler) may drop every other reference to
// it, and the queue still reads the command after (the sanitizer build shows
// the use of freed memory without the hold). A group's inner queue is held
// the same way.
TEST_F(CommandTest, TheQueueHoldsWhatItsCommandsLiveInUntilTheFrameIsDrawn)
{
    struct Drawable : Ref {
        CustomCommand command;
    };
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "in a group" : "in the main queue");
        auto* drawable = new Drawable();
        const WeakHandle<Ref> weak(drawable);
        std::string order;
        bool heldAfterTheDrop = false;
        CustomCommand dropper;
        dropper.func = [&] {
            order += "drop ";
            drawable->release();
            heldAfterTheDrop = weak.get() != nullptr;
        };
        drawable->command.func = [&] { order += "draw "; };
        GroupCommand group;
        renderer->addCommand(&dropper, nullptr);
        if (grouped) {
            renderer->addCommand(&group, nullptr);
            renderer->pushGroup(group.getRenderQueueID());
        }
        renderer->addCommand(&drawable->command, drawable);
        if (grouped)
            renderer->popGroup();
        renderer->render();
        EXPECT_EQ(order, "drop draw ");
        EXPECT_TRUE(heldAfterTheDrop);
        EXPECT_EQ(weak.get(), nullptr) << "let go once the frame is drawn";
    }
}

} // namespace test
} // namespace ge
