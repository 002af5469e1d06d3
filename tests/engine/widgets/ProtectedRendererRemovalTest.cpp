// A script may take a widget's own renderers away with removeAllProtectedChildren;
// the widget keeps them, so later property changes, frames and touches never
// reach freed renderers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ImageFiles.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/TabControl.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

using namespace ge;
using namespace ge::ui;

namespace {

// The text and text field rows load this file from the machine that runs the tests.
const std::string kRemovalTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using ProtectedRendererRemovalTest = ImageFileFixture;

// Every protected child of the node and, below those, every child: the
// renderers and the parts they are made of.
void collectRenderers(ProtectedNode* node, std::vector<WeakHandle<Node>>& out)
{
    for (Node* child : node->getProtectedChildren()) {
        // Weak handles do not keep a renderer alive, so a freed one later reads as null.
        out.emplace_back(child);
        // A renderer that has protected children of its own is searched in the same way. Ordinary
        // children are taken one level deep.
        if (auto* inner = dynamic_cast<ProtectedNode*>(child))
            collectRenderers(inner, out);
        for (Node* grandChild : child->getChildren())
            out.emplace_back(grandChild);
    }
}

// One row per widget type. The function make builds the widget with as many renderers as the case
// needs, and change is called after those renderers have been taken away.
struct Kind {
    const char* name;
    std::function<Widget*(const std::string& img)> make;
    // Property changes that reach the widget's renderers.
    std::function<void(Widget*, const std::string& img)> change;
};

// Each widget goes through the same steps: it is drawn once, its renderers are recorded and
// removed, and then it is changed, drawn, touched and finally destroyed. The null checks catch a
// renderer that was freed, and the later steps use the renderers through the widget's own
// pointers.
TEST_F(ProtectedRendererRemovalTest, WidgetsKeepTheirRenderersWhenAScriptRemovesThem)
{
    const Kind kinds[] = {
        {"button",
         [](const std::string& img) {
             Button* button = Button::create(img, img, img);
             button->setTitleText("go");
             return button;
         },
         [](Widget* w, const std::string& img) {
             auto* button = static_cast<Button*>(w);
             button->setTitleText("stop");
             button->loadTextureNormal(img);
             button->setScale9Enabled(true);
         }},
        {"check box", [](const std::string& img) { return CheckBox::create(img, img, img, img, img); },
         [](Widget* w, const std::string& img) {
             auto* box = static_cast<CheckBox*>(w);
             box->setSelected(true);
             box->loadTextureBackGround(img);
         }},
        {"image view", [](const std::string& img) { return ImageView::create(img); },
         [](Widget* w, const std::string& img) {
             auto* view = static_cast<ImageView*>(w);
             view->loadTexture(img);
             view->setScale9Enabled(true);
         }},
        {"loading bar", [](const std::string& img) { return LoadingBar::create(img, 50); },
         [](Widget* w, const std::string& img) {
             auto* bar = static_cast<LoadingBar*>(w);
             bar->setPercent(20);
             bar->loadTexture(img);
         }},
        {"slider",
         [](const std::string& img) {
             Slider* slider = Slider::create(img, img);
             // The progress bar gets a texture as well, so the bar, the progress and the ball all
             // have something to draw before the removal.
             slider->loadProgressBarTexture(img);
             return slider;
         },
         [](Widget* w, const std::string& img) {
             auto* slider = static_cast<Slider*>(w);
             // The percentage changes first and the textures after it, so the later loads work on
             // a slider that is no longer at its starting value.
             slider->setPercent(30);
             slider->loadBarTexture(img);
             slider->loadSlidBallTextures(img, img, img);
             slider->setScale9Enabled(true);
         }},
        {"text", [](const std::string&) { return Text::create("a", kRemovalTestFont, 12); },
         [](Widget* w, const std::string&) {
             auto* text = static_cast<Text*>(w);
             text->setString("b");
             text->setFontSize(14);
         }},
        {"bitmap font text", [](const std::string&) { return TextBMFont::create(); },
         [](Widget* w, const std::string&) { static_cast<TextBMFont*>(w)->setString("b"); }},
        {"atlas text", [](const std::string& img) { return TextAtlas::create("12", img, 2, 8, "0"); },
         [](Widget* w, const std::string&) { static_cast<TextAtlas*>(w)->setString("34"); }},
        {"text field", [](const std::string&) { return TextField::create("hint", kRemovalTestFont, 12); },
         [](Widget* w, const std::string&) {
             auto* field = static_cast<TextField*>(w);
             field->setString("abc");
             // The placeholder changes while the field holds "abc", so both the text and the hint
             // are set after the removal.
             field->setPlaceHolder("other");
         }},
        {"edit box", [](const std::string& img) { return EditBox::create(Size(30, 10), img); },
         [](Widget* w, const std::string&) { static_cast<EditBox*>(w)->setText("abc"); }},
        {"layout",
         [](const std::string& img) {
             Layout* layout = Layout::create();
             // The gradient and the image give the layout two kinds of background to lose, and the
             // changes below reach both of them.
             layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
             layout->setBackGroundImage(img);
             return layout;
         },
         [](Widget* w, const std::string& img) {
             auto* layout = static_cast<Layout*>(w);
             layout->setBackGroundColor(Color3B::RED, Color3B::BLUE);
             layout->setBackGroundImageScale9Enabled(true);
             layout->setBackGroundImageColor(Color3B::GREEN);
         }},
        {"scroll view",
         [](const std::string&) {
             ScrollView* view = ScrollView::create();
             // Both directions are needed for the jump in change, which sets a horizontal and a
             // vertical percentage. The inner size of 100 leaves room to scroll, and the scroll
             // bars are among the parts that are taken away.
             view->setDirection(ScrollView::Direction::BOTH);
             view->setInnerContainerSize(Size(100, 100));
             view->addChild(Widget::create());
             return view;
         },
         [](Widget* w, const std::string&) {
             auto* view = static_cast<ScrollView*>(w);
             // A larger container changes the proportions that the scroll bars show, so they have
             // to be updated although they are no longer among the protected children.
             view->setInnerContainerSize(Size(120, 120));
             view->addChild(Widget::create());
             view->jumpToPercentBothDirection(Vec2(50, 50));
             view->setScrollBarColor(Color3B::RED);
             view->setScrollBarWidth(3);
         }},
        {"page view",
         [](const std::string&) {
             PageView* view = PageView::create();
             // The indicator is switched on before the pages are added, so it exists with its dots
             // by the time the renderers are collected.
             view->setIndicatorEnabled(true);
             view->addPage(Widget::create());
             view->addPage(Widget::create());
             return view;
         },
         [](Widget* w, const std::string&) {
             auto* view = static_cast<PageView*>(w);
             // A third page needs a third dot, which the indicator must add after it has been
             // taken off the view. The scroll then goes on in the frames that follow.
             view->addPage(Widget::create());
             view->scrollToPage(1);
             view->setIndicatorIndexNodesColor(Color3B::RED);
             view->setIndicatorSelectedIndexColor(Color3B::GREEN);
         }},
        {"tab header", [](const std::string& img) { return TabHeader::create("tab", img, img); },
         [](Widget* w, const std::string&) {
             auto* header = static_cast<TabHeader*>(w);
             header->setTitleText("other");
             header->setTitleFontSize(16);
         }},
    };
    // The one image serves every texture. For the atlas text it is cut into cells 2 wide, 20 / 2 =
    // 10 of them from "0" on, so the digits in "12" and "34" all have a cell.
    const std::string img = image(20, 8, 255, 0, 0, "w.png");
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Widget* widget = kind.make(img);
        ASSERT_NE(widget, nullptr);
        widget->setPosition(Vec2(32, 32));
        widget->setTouchEnabled(true);
        scene->addChild(widget);
        // Drawing once first lets the widget create or lay out whatever it puts off until a frame.
        frame();

        std::vector<WeakHandle<Node>> renderers;
        // The renderers must be recorded before the removal, since the list of protected children
        // is empty after it.
        collectRenderers(widget, renderers);
        ASSERT_FALSE(renderers.empty());
        widget->removeAllProtectedChildren();
        // References still waiting in the pool would keep a freed renderer alive for the checks
        // below. Once they are gone, a renderer lives on just because the widget holds it.
        drainPool();
        for (const WeakHandle<Node>& renderer : renderers)
            EXPECT_NE(renderer.get(), nullptr) << "a renderer was freed under its widget";

        kind.change(widget, img);
        // With this switched off the widget takes the size it is given, so the next line resizes
        // the renderers to 30 by 30 and does not fall back to the texture's size.
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(30, 30));
        widget->setColor(Color3B::GREEN);
        widget->setOpacity(100);
        widget->setFlippedX(true);
        // Going dark and bright again takes the widget through its disabled and normal looks,
        // which for a button or a check box are separate renderers.
        widget->setBright(false);
        widget->setBright(true);
        widget->setHighlighted(true);
        frame(0.1f);
        // The press, the small move and the release run the widget's own touch handling, such as
        // the slider's ball or the scroll view's drag, with the renderers detached.
        TouchSender touch;
        touch.began(32, 32);
        touch.moved(36, 30);
        touch.ended(36, 30);
        frame(0.1f);
        // The widget is destroyed here, before the next row, so its destructor also runs while its
        // renderers have no parent.
        widget->removeFromParent();
        drainPool();
    }
}

} // namespace
