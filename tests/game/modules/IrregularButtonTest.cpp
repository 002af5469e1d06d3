// The irregular button on a running scene, touched through the director's
// dispatcher: its alpha test over an image with a transparent hole (also
// when the button is moved and scaled), the pressed image, the handler, and
// the scripts' class.
#include "engine/foundation/EventListener.h"
#include "engine/platform/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "game/modules/IrregularButton.h"
#include "tests/game/modules/BindingError.h"
#include "tests/game/modules/SceneLuaFixture.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

// Small enough to give each pixel's alpha by hand; writeImage and over both count in these pixels.
constexpr int kImage = 4; // pixels a side
// With the origin at 16 and a scale of 8, the 4 pixel image covers world points 16 to 48 on both
// axes. The touches outside the button rely on these bounds.
constexpr float kScale = 8.0f;
constexpr float kOrigin = 16.0f;

// A 4 x 4 RGBA image, opaque but for the given (column, row from the bottom, alpha).
std::string writeImage(const std::string& path, std::uint8_t red, std::vector<std::array<int, 3>> holes)
{
    // Starts as 64 bytes of 255, four for each pixel, so a pixel is opaque unless a hole says
    // otherwise.
    std::vector<unsigned char> pixels(kImage * kImage * 4, 255);
    for (int i = 0; i < kImage * kImage; ++i)
        pixels[i * 4] = red;
    // The raw data starts with the top row while holes count rows from the bottom, hence the flip.
    // For {1, 1, 9} the data row is 4 - 1 - 1 = 2, the pixel is 1 + 2 * 4 = 9, and its alpha byte
    // is 9 * 4 + 3 = 39.
    for (const auto& [c, r, alpha] : holes)
        pixels[(c + (kImage - 1 - r) * kImage) * 4 + 3] = static_cast<unsigned char>(alpha);
    auto* image = new ge::Image();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), kImage, kImage, 8));
    EXPECT_TRUE(image->saveToFile(path, false));
    image->release();
    return path;
}

// Gives each test three image files and a button placed at a known spot. Touch points come from
// over, what the sprite displays is read with shows, and handler calls are counted through counter
// and taps.
class IrregularButtonTouch : public SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        if (IsSkipped())
            return;
        // The process id keeps test runs going on at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("irregular-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Alpha 9 and alpha 10 lie on the two sides of the button's limit for an opaque pixel, and
        // alpha 0 at the top left is the full hole.
        normal = writeImage((dir / "normal.png").string(), 10, {{1, 1, 9}, {2, 1, 10}, {0, 3, 0}});
        pressed = writeImage((dir / "pressed.png").string(), 200, {});
        solid = writeImage((dir / "solid.png").string(), 90, {});
    }
    void TearDown() override
    {
        // The files go after the scene has been taken down. The error_code form of remove_all
        // reports a failure without throwing, so cleaning up cannot fail the test.
        SceneLuaFixture::TearDown();
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

    // Moved and scaled, so a mapping in world points would read wrong pixels.
    IrregularButton* place(int handler)
    {
        IrregularButton* button = IrregularButton::create(normal, pressed, handler);
        // With the anchor at zero the position is the bottom left corner, which the sum in over
        // depends on.
        button->setAnchorPoint(ge::Vec2::ZERO);
        button->setPosition(ge::Vec2(kOrigin, kOrigin));
        button->setScale(kScale);
        scene->addChild(button);
        frame();
        return button;
    }
    // The world point over the centre of an image pixel.
    static ge::Vec2 over(int column, int row)
    {
        // The half moves the point from the pixel's corner to its centre: over(2, 1) is 16 + 8 *
        // 2.5 = 36 across and 16 + 8 * 1.5 = 28 up.
        return ge::Vec2(kOrigin + kScale * (column + 0.5f), kOrigin + kScale * (row + 0.5f));
    }
    bool shows(IrregularButton* button, const std::string& file)
    {
        // The cache gives back the same texture for the same path, so comparing pointers tells
        // which file is shown.
        return button->getShapeBtn()->getTexture() == director->getTextureCache()->addImage(file);
    }

    std::filesystem::path dir;
    std::string normal, pressed, solid;
};

} // namespace

TEST_F(IrregularButtonTouch, OnlyOpaquePixelsClaimTheTouch)
{
    IrregularButton* button = place(counter());
    LogCapture log;
    struct Case {
        const char* what;
        ge::Vec2 at;
        bool claimed;
        const char* logged; // or null
    };
    // The first four points lie on the image and differ in alpha. The last, at (12, 20), is left
    // of it: it is not claimed either, but no line about transparency is due, since no pixel was
    // under the touch.
    const Case cases[] = {
        {"alpha 9", over(1, 1), false, "normal.png is transparent where the touch began (a == 9, opaque from 10)"},
        {"alpha 10", over(2, 1), true, nullptr},
        {"the hole", over(0, 3), false, "normal.png is transparent where the touch began (a == 0, opaque from 10)"},
        {"an opaque corner", over(3, 0), true, nullptr},
        {"outside the image", ge::Vec2(kOrigin - 4, kOrigin + 4), false, nullptr},
    };
    int expectedTaps = 0;
    for (const Case& c : cases) {
        // One capture serves the whole test, so it is emptied for each case.
        log.clear();
        TouchSender touch;
        touch.began(c.at.x, c.at.y);
        EXPECT_EQ(button->isPressed(), c.claimed) << c.what;
        EXPECT_EQ(shows(button, c.claimed ? pressed : normal), true) << c.what;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.what;
        else
            EXPECT_TRUE(log.lines().empty()) << c.what;
        touch.ended(c.at.x, c.at.y);
        // Adds 1 for a claimed touch and 0 otherwise, giving 0, 1, 1, 2, 2 over the cases. A tap
        // from an unclaimed touch would show at once.
        expectedTaps += c.claimed;
        EXPECT_EQ(taps(), expectedTaps) << c.what;
        EXPECT_TRUE(shows(button, normal)) << c.what;
    }
}

TEST_F(IrregularButtonTouch, HolesPassTheTouchToWhatIsBehind)
{
    ge::ui::Widget* behind = touchable(0, 0, 64, 64);
    // The order -1 puts the widget below the button, which is added with the default order, so the
    // button is offered the touch first.
    scene->addChild(behind, -1);
    TouchLog seen;
    seen.attach(behind);
    place(counter());
    // The points are (20, 44) over the hole and (36, 36) over an opaque pixel; both must lie on
    // the widget too, or its one click would prove nothing.
    for (const ge::Vec2& at : {over(0, 3), over(2, 2)}) {
        TouchSender touch;
        touch.began(at.x, at.y);
        touch.ended(at.x, at.y);
    }
    EXPECT_EQ(seen.clicks, 1) << "the hole reached the widget behind, the opaque pixel did not";
    EXPECT_EQ(taps(), 1);
}

TEST_F(IrregularButtonTouch, ReleaseOutsideOrCancelRestoresWithoutATap)
{
    IrregularButton* button = place(counter());
    {
        TouchSender touch;
        touch.began(over(2, 2).x, over(2, 2).y);
        // The point (60, 60) is outside the button, whose far corner is at (48, 48).
        touch.moved(60, 60);
        touch.ended(60, 60);
    }
    EXPECT_TRUE(shows(button, normal));
    {
        TouchSender touch;
        touch.began(over(2, 2).x, over(2, 2).y);
        EXPECT_TRUE(shows(button, pressed));
        // The finger is still over an opaque pixel here, so it is the cancel itself, not the
        // place, that must prevent the tap.
        touch.cancelled(over(2, 2).x, over(2, 2).y);
    }
    EXPECT_TRUE(shows(button, normal));
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(taps(), 0);
}

TEST_F(IrregularButtonTouch, NewImagesApplyFromTheNextTouch)
{
    IrregularButton* button = place(counter());
    // The file with the hole is now the pressed image and the solid one the normal image and mask.
    // During the touch the sprite therefore keeps the texture it already had, and isPressed is
    // what shows that the touch was claimed.
    button->setButtonImage(solid, normal);
    EXPECT_TRUE(shows(button, normal)) << "the sprite keeps its image until a touch";
    TouchSender touch;
    touch.began(over(0, 3).x, over(0, 3).y);
    EXPECT_TRUE(button->isPressed()) << "the new mask has no hole";
    EXPECT_TRUE(shows(button, normal)) << "the new pressed image";
    touch.ended(over(0, 3).x, over(0, 3).y);
    EXPECT_TRUE(shows(button, solid));
    EXPECT_EQ(taps(), 1);
}

TEST_F(IrregularButtonTouch, AHandlerMayRemoveItsButton)
{
    IrregularButton* button = place(counter("victim:removeFromParent() victim = nil"));
    push_object_to_lua(L, "IrregularButton", button);
    lua_setglobal(L, "victim");
    // Drained before the touch so that a reference still waiting in the pool does not keep the
    // button alive through its handler. After the touch ends the test no longer uses the button
    // pointer.
    drainPool();
    TouchSender touch;
    touch.began(over(2, 2).x, over(2, 2).y);
    touch.ended(over(2, 2).x, over(2, 2).y);
    EXPECT_EQ(taps(), 1);
    frame();
}

TEST_F(IrregularButtonTouch, ScriptsMakeAndQueryButtons)
{
    // The paths are pasted between single quotes, so a quote or backslash in the temporary
    // folder's path would break this script.
    run("normal = '" + normal + "' pressed = '" + pressed + "'");
    // Leaves b as a global for the error cases below. Its sprite has been set to nil by then,
    // which does not matter, as those calls must fail on their arguments.
    run("b = IrregularButton:create(normal, pressed, function() end) "
        "assert(tolua.type(b:getShapeBtn()) == 'ge.Sprite') "
        "assert(b:getContentSize().width == 4) "
        "assert(b:setButtonImage(pressed, normal) == b) "
        "local s = ge.Sprite:create() assert(b:setShapeBtn(s) == b and b:getShapeBtn() == s) "
        "assert(b:setShapeBtn(nil):getShapeBtn() == nil) "
        "assert(IrregularButton:create('missing.png', pressed, print) == nil) "
        "assert(IrregularButton:new():init(normal, pressed, print) == true)");
    struct Case {
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"IrregularButton:create(normal, pressed)",
         "error: IrregularButton:create has wrong number of arguments: 2, was expecting 3 \n"},
        {"IrregularButton:create(normal, {}, print)",
         "error: invalid arguments in function 'lua_IrregularButton_IrregularButton_create'"},
        {"b:init(normal)", "error: IrregularButton:init has wrong number of arguments: 1, was expecting 3 \n"},
        {"b:setButtonImage(normal, {})",
         "error: invalid arguments in function 'lua_IrregularButton_IrregularButton_setButtonImage'"},
        {"b:setShapeBtn(b)", "error: invalid arguments in function 'lua_IrregularButton_IrregularButton_setShapeBtn'"},
        {"b:getShapeBtn(1)", "error: IrregularButton:getShapeBtn has wrong number of arguments: 1, was expecting 0 \n"},
        {"IrregularButton:new(1)",
         "error: IrregularButton:IrregularButton has wrong number of arguments: 1, was expecting 0 \n"},
        {"IrregularButton.getShapeBtn(ge.Node:create())",
         "error: invalid 'self' in function 'lua_IrregularButton_IrregularButton_getShapeBtn': an object of class "
         "ge.Node where IrregularButton was wanted; call it with ':' (object:getShapeBtn(...)), not '.'"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(saysBindingText(eval(c.call), c.error)) << c.call;
}

// Nil is no handler, from a script's subclass too; a button given nil by init
// drops the handler it had.
TEST_F(IrregularButtonTouch, NilIsNoHandler)
{
    IrregularButton* button = place(counter());
    push_object_to_lua(L, "IrregularButton", button);
    lua_setglobal(L, "b");
    run("normal = '" + normal + "' pressed = '" + pressed + "'");
    EXPECT_EQ(eval("return tolua.type(setmetatable({}, {__index = IrregularButton}):create(normal, pressed, nil))"),
              "IrregularButton");
    // The button was placed with a counting handler, so the zero taps below show that init with
    // nil replaced it; the button still takes the touch and shows as pressed.
    EXPECT_EQ(eval("return tostring(b:init(normal, pressed, nil))"), "true");
    TouchSender touch;
    touch.began(over(2, 2).x, over(2, 2).y);
    EXPECT_TRUE(button->isPressed());
    touch.ended(over(2, 2).x, over(2, 2).y);
    EXPECT_EQ(taps(), 0);
    // Clears the script's name for the button, as the Lua state outlives this test.
    run("b = nil");
}
