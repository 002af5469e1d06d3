// The colour pickers: the hue ring and the saturation/brightness box through
// the event dispatcher, the colour picker keeping both in step, colours
// without a hue, a missing sprite sheet and a handler that removes the picker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/extensions/ControlColourPicker.h"
#include "engine/extensions/ControlHuePicker.h"
#include "engine/extensions/ControlSaturationBrightnessPicker.h"
#include "engine/foundation/FileUtils.h"
#include "tests/engine/extensions/ControlFixture.h"
#include "tests/support/ScratchFolder.h"

using ge::extension::ControlColourPicker;
using ge::extension::ControlHuePicker;
using ge::extension::ControlSaturationBrightnessPicker;

namespace {

struct SheetFrame {
    const char* name;
    int x, y, w, h;
    ge::Color4B colour;
};

// The sheet's pictures as solid blocks: the ring is 160 wide so its slider
// runs 65 from the centre, the box is 120 wide (a 60-point box at inset 35).
const SheetFrame kFrames[] = {
    {"menuColourPanelBackground.png", 0, 0, 196, 176, {40, 40, 40, 255}},
    {"huePickerBackground.png", 200, 0, 160, 160, {200, 200, 200, 255}},
    {"colourPickerBackground.png", 0, 180, 120, 120, {255, 255, 255, 255}},
    {"colourPickerOverlay.png", 124, 180, 120, 120, {0, 0, 0, 0}},
    {"colourPickerShadow.png", 248, 180, 120, 120, {0, 0, 0, 0}},
    {"colourPicker.png", 372, 180, 12, 12, {0, 0, 255, 255}},
};

std::string sheetPlist()
{
    std::string frames;
    for (const SheetFrame& f : kFrames) {
        const std::string size = "{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}";
        frames += std::string("<key>") + f.name + "</key><dict><key>frame</key><string>{{" + std::to_string(f.x) + "," +
                  std::to_string(f.y) + "}," + size + "}</string><key>sourceSize</key><string>" + size +
                  "</string></dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";
}

void writeSheetPng(const std::string& path)
{
    constexpr int kWidth = 512, kHeight = 512;
    std::vector<ge::Color4B> pixels(kWidth * kHeight, ge::Color4B(0, 0, 0, 0));
    for (const SheetFrame& f : kFrames)
        for (int y = f.y; y < f.y + f.h; ++y)
            for (int x = f.x; x < f.x + f.w; ++x)
                pixels[static_cast<std::size_t>(y * kWidth + x)] = f.colour;
    auto* image = new ge::Image();
    image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                           static_cast<std::int64_t>(pixels.size() * 4), kWidth, kHeight, 8, false);
    EXPECT_TRUE(image->saveToFile(path, false));
    image->release();
}

constexpr float kScale = 0.25f;
const ge::Vec2 kPickerAt(34, 32);

} // namespace

class ControlColourPickerTest : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        if (IsSkipped())
            return;
        savedPaths = ge::FileUtils::getInstance()->getSearchPaths();
        ge::FileUtils::getInstance()->purgeCachedEntries();
    }
    void TearDown() override
    {
        ge::FileUtils::getInstance()->setSearchPaths(savedPaths);
        ge::FileUtils::getInstance()->purgeCachedEntries();
        ControlFixture::TearDown();
    }

    void provideSheet()
    {
        folder.write(ControlColourPicker::kSpriteSheet, sheetPlist());
        writeSheetPng(folder.file(ControlColourPicker::kSpriteSheetTexture));
        ge::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    }

    // A colour picker at a quarter size, its panel centred at (34, 32); both
    // pickers are centred 10 points left of the panel's centre.
    ControlColourPicker* addPicker()
    {
        provideSheet();
        ControlColourPicker* picker = ControlColourPicker::create();
        picker->setAnchorPoint(ge::Vec2::ZERO); // scaled about its origin, the panel's centre
        picker->setScale(kScale);
        picker->setPosition(kPickerAt);
        scene->addChild(picker);
        events.listen(picker);
        return picker;
    }

    // A point of the picker's own space, touched on the screen.
    static ge::Vec2 screen(float x, float y) { return kPickerAt + ge::Vec2(x, y) * kScale; }
    void tap(float x, float y)
    {
        const ge::Vec2 at = screen(x, y);
        touch.began(at.x, at.y);
        touch.ended(at.x, at.y);
    }

    ge::test::ScratchFolder folder{"colour-picker"};
    std::vector<std::string> savedPaths;
    EventCounter events;
    TouchSender touch;
};

TEST_F(ControlColourPickerTest, StartsAtBlackWithARedBoxAndSlidersAtTheirStarts)
{
    ControlColourPicker* picker = addPicker();
    EXPECT_EQ(picker->getContentSize(), ge::Size(196, 176));
    ControlHuePicker* hue = picker->getHuePicker();
    ControlSaturationBrightnessPicker* box = picker->getcolourPicker();
    ASSERT_NE(hue, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(hue->getStartPos(), ge::Vec2(-90, -80));
    EXPECT_EQ(box->getStartPos(), ge::Vec2(-70, -60));
    EXPECT_NEAR(hue->getSlider()->getPosition().x, -75, 1e-4); // hue 0: the ring's left
    EXPECT_NEAR(hue->getSlider()->getPosition().y, 0, 1e-4);
    EXPECT_EQ(box->getBackground()->getColor(), ge::Color3B(255, 0, 0));
    EXPECT_EQ(box->getSlider()->getPosition(), ge::Vec2(25, -25)); // the box's lower right
    EXPECT_EQ(events.count, 0);
}

TEST_F(ControlColourPickerTest, SetColorMovesBothPickersWithoutAnEvent)
{
    ControlColourPicker* picker = addPicker();
    picker->setColor(ge::Color3B(0, 255, 0));
    EXPECT_EQ(picker->getColor(), ge::Color3B(0, 255, 0));
    ControlHuePicker* hue = picker->getHuePicker();
    EXPECT_FLOAT_EQ(hue->getHue(), 120.0f);
    const ge::Vec2 slider = hue->getSlider()->getPosition();
    EXPECT_NEAR(slider.x, -10 + 65 * std::cos(-M_PI / 3), 1e-3);
    EXPECT_NEAR(slider.y, 65 * std::sin(-M_PI / 3), 1e-3);
    ControlSaturationBrightnessPicker* box = picker->getcolourPicker();
    EXPECT_EQ(box->getBackground()->getColor(), ge::Color3B(0, 255, 0));
    EXPECT_EQ(box->getSlider()->getPosition(), ge::Vec2(-35, 35)); // upper left of the box
    EXPECT_EQ(events.count, 0);

    // A grey has no hue: the ring's slider stays and the colours stay bytes.
    picker->setColor(ge::Color3B(128, 128, 128));
    EXPECT_EQ(hue->getSlider()->getPosition(), slider);
    EXPECT_EQ(box->getBackground()->getColor(), ge::Color3B(255, 0, 0));
}

TEST_F(ControlColourPickerTest, TouchingTheRingPicksTheHue)
{
    ControlColourPicker* picker = addPicker();
    // Handlers of the colour picker run before the box is re-tinted.
    struct Seen : ge::Ref {
        ControlColourPicker* picker = nullptr;
        std::vector<ge::Color3B> boxColours;
        void onEvent(ge::Ref*, ge::extension::Control::EventType)
        {
            boxColours.push_back(picker->getcolourPicker()->getBackground()->getColor());
        }
    } seen;
    seen.picker = picker;
    picker->setColor(ge::Color3B(255, 0, 0));
    picker->addTargetForEvents(&seen, static_cast<ge::extension::Control::ActionHandler>(&Seen::onEvent),
                               static_cast<int>(ge::extension::Control::EventType::VALUE_CHANGED));

    tap(-10, 70); // the ring's top
    EXPECT_NEAR(picker->getHuePicker()->getHue(), 270.0f, 1e-3);
    EXPECT_EQ(picker->getColor(), ge::Color3B(127, 0, 255));
    EXPECT_EQ(picker->getcolourPicker()->getBackground()->getColor(), ge::Color3B(127, 0, 255));
    ASSERT_EQ(seen.boxColours.size(), 1u);
    EXPECT_EQ(seen.boxColours[0], ge::Color3B(255, 0, 0)); // still the old hue

    tap(-80, 0); // the ring's left point: hue 360 is red again
    EXPECT_FLOAT_EQ(picker->getHuePicker()->getHuePercentage(), 1.0f);
    EXPECT_EQ(picker->getcolourPicker()->getBackground()->getColor(), ge::Color3B(255, 0, 0));
    EXPECT_EQ(events.count, 2);

    // Outside the ring: not claimed, nothing changes.
    tap(-10, 85);
    EXPECT_EQ(events.count, 2);
    // Inside its hole the box takes the touch; the hue stays.
    tap(-10, 40);
    EXPECT_FLOAT_EQ(picker->getHuePicker()->getHuePercentage(), 1.0f);
}

TEST_F(ControlColourPickerTest, TouchingTheBoxPicksSaturationAndBrightness)
{
    ControlColourPicker* picker = addPicker();
    ControlSaturationBrightnessPicker* box = picker->getcolourPicker();
    const struct {
        float x, y;
        float saturation, brightness;
        bool claimed;
    } cases[] = {
        {10, 20, 0.25f, 0.75f, true}, // inside the box
        {-60, 0, 1.0f, 25.0f / 60, true}, // left of the box, inside the circle: the box's edge
        {-10, 55, 1.0f - 25.0f / 60, 1.0f, true}, // above the box
        {60, 60, 0, 0, false}, // outside the circle (and the ring)
    };
    for (const auto& c : cases) {
        const int before = events.count;
        tap(c.x, c.y);
        if (!c.claimed) {
            EXPECT_EQ(events.count, before) << c.x << "," << c.y;
            continue;
        }
        EXPECT_EQ(events.count, before + 1);
        EXPECT_NEAR(box->getSaturation(), c.saturation, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(box->getBrightness(), c.brightness, 1e-4) << c.x << "," << c.y;
        // The slider itself is not clamped to the box.
        EXPECT_NEAR(box->getSlider()->getPosition().x, c.x, 1e-3);
        EXPECT_NEAR(box->getSlider()->getPosition().y, c.y, 1e-3);
    }
    // A drag that leaves the circle leaves the values where they were.
    const ge::Vec2 from = screen(10, 20), to = screen(80, 0);
    touch.began(from.x, from.y);
    touch.moved(to.x, to.y);
    touch.ended(to.x, to.y);
    EXPECT_NEAR(box->getSaturation(), 0.25f, 1e-4);
}

TEST_F(ControlColourPickerTest, DisablingDimsAndStopsBothPickers)
{
    ControlColourPicker* picker = addPicker();
    picker->setEnabled(false);
    EXPECT_EQ(picker->getHuePicker()->getSlider()->getOpacity(), 128);
    EXPECT_EQ(picker->getcolourPicker()->getSlider()->getOpacity(), 128);
    tap(-10, 70);
    tap(10, 20);
    EXPECT_EQ(events.count, 0);
    picker->setEnabled(true);
    tap(-10, 70);
    EXPECT_EQ(events.count, 1);
}

TEST_F(ControlColourPickerTest, AMissingSheetGivesAnEmptyPicker)
{
    ControlColourPicker* picker = ControlColourPicker::create();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getHuePicker(), nullptr);
    EXPECT_EQ(picker->getBackground(), nullptr);
    picker->setColor(ge::Color3B(1, 2, 3));
    picker->setEnabled(false);
}

// A handler that removes (and so frees) the colour picker while the hue
// picker is still reporting the touch.
class Remover : public ge::Ref {
public:
    void onEvent(ge::Ref* sender, ge::extension::Control::EventType)
    {
        ++calls;
        static_cast<ge::Node*>(sender)->removeFromParent();
    }
    int calls = 0;
};

TEST_F(ControlColourPickerTest, AHandlerRemovingThePickerMidTouchIsSafe)
{
    ControlColourPicker* picker = addPicker();
    Remover remover;
    picker->addTargetForEvents(&remover, static_cast<ge::extension::Control::ActionHandler>(&Remover::onEvent),
                               static_cast<int>(ge::extension::Control::EventType::VALUE_CHANGED));
    const ge::Vec2 at = screen(-10, 70);
    touch.began(at.x, at.y);
    touch.moved(at.x + 1, at.y);
    touch.ended(at.x + 1, at.y);
    drainPool();
    EXPECT_EQ(remover.calls, 1);
}

TEST_F(ControlColourPickerTest, DrawsTheBoxInTheHueColour)
{
    ControlColourPicker* picker = addPicker();
    picker->setColor(ge::Color3B(0, 0, 255));
    frame();
    // The box's centre (-10, 0), away from its slider at the upper left.
    const ge::Vec2 centre = screen(-10, -5);
    EXPECT_RGB(pixel(static_cast<int>(centre.x), static_cast<int>(centre.y)), 0, 0, 255);
    // The panel around the ring.
    EXPECT_RGB(pixel(static_cast<int>(screen(90, 80).x), static_cast<int>(screen(90, 80).y)), 40, 40, 40);
}
