/*
 * Drives menus and menu items through simulated touches and direct calls, then compares logs,
 * positions, sizes and reference counts with expected values. The touch tests share a two-item
 * menu whose items append to one log, so the order of select, unselect and activate can be checked
 * as a list. The later tests build their own menus and items and call them without touches.
 * Ownership is a recurring subject: several tests clear the autorelease pool so that a chosen
 * holder has the last reference, then let a call drop that holder midway. Raw pointers kept by
 * such tests may be used afterwards only if something still holds the object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SceneFixture.h"
#include "SceneGLFixture.h"
#include "TouchHelper.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LabelProtocol.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"

using namespace ge;

namespace {

// An item of 16 x 16 points that logs what the menu does to it.
class LoggingItem : public MenuItem {
public:
    // The item is autoreleased, so it needs a parent or a retain before the pool is next cleared.
    // The log is borrowed and must outlive the item.
    static LoggingItem* create(const std::string& name, std::vector<std::string>* log)
    {
        auto* item = new LoggingItem();
        // The lambda captures the bare pointer because the item owns the callback; a counted
        // reference here would make the item keep itself alive. It reads the name and the log only
        // when it runs, so both may be filled in after this call.
        item->initWithCallback([item](Ref*) { item->_log->push_back(item->_name + " activated"); });
        item->_name = name;
        item->_log = log;
        item->setContentSize(Size(16, 16));
        item->autorelease();
        return item;
    }
    void selected() override
    {
        MenuItem::selected();
        _log->push_back(_name + " selected");
    }
    void unselected() override
    {
        MenuItem::unselected();
        _log->push_back(_name + " unselected");
    }

private:
    std::string _name;
    std::vector<std::string>* _log = nullptr;
};

using Log = std::vector<std::string>;

// Puts items A and B into a menu in the scene. When the base set-up skips, the pointers stay null,
// which is harmless because gtest then does not run the test body.
class MenuTouchTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        // The menu's origin is the window centre (32, 32): A covers x 8..24, B x 40..56, y 24..40.
        a = LoggingItem::create("A", &log);
        a->setPosition(-16, 0);
        b = LoggingItem::create("B", &log);
        b->setPosition(16, 0);
        menu = Menu::create({a, b});
        scene->addChild(menu);
    }

    Log log;
    LoggingItem* a = nullptr;
    LoggingItem* b = nullptr;
    Menu* menu = nullptr;
};

TEST_F(MenuTouchTest, TapOnAnItemActivatesIt)
{
    TouchSender touch;
    touch.began(2, 2); // outside every item: not claimed
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    touch.ended(2, 2);
    EXPECT_TRUE(log.empty());

    touch.began(16, 32);
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    touch.ended(16, 32);
    // The item is unselected before its callback runs, so a callback finds it back in its resting
    // state.
    EXPECT_EQ(log, (Log{"A selected", "A unselected", "A activated"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTouchTest, SlidingOffOrOntoAnotherItem)
{
    TouchSender touch;
    touch.began(16, 32);
    // At y 5 the finger is below A, which covers y 24..40. A is unselected at once, and lifting
    // the finger over no item activates nothing.
    touch.moved(16, 5);
    touch.ended(16, 5);
    EXPECT_EQ(log, (Log{"A selected", "A unselected"}));

    log.clear();
    touch.began(16, 32);
    // x 48 lies within B's 40..56. The selection moves with the finger, and the item under it at
    // release is the one activated, not the one first touched.
    touch.moved(48, 32);
    touch.ended(48, 32);
    EXPECT_EQ(log, (Log{"A selected", "A unselected", "B selected", "B unselected", "B activated"}));

    log.clear();
    touch.began(16, 32);
    // A cancelled touch unselects like a normal end but skips the activation, even though the
    // finger is still over A.
    touch.cancelled(16, 32);
    EXPECT_EQ(log, (Log{"A selected", "A unselected"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTouchTest, CameraTheTouchBeganUnderIsHeldUntilTheTouchEnds)
{
    // A second camera in front of the default one: the touch is claimed under it.
    Camera* camera = Camera::create();
    camera->setDepth(1);
    scene->addChild(camera);
    // The test's own reference keeps the camera readable after the scene has dropped it.
    camera->retain();
    // The baseline is taken before any touch, so whatever the menu adds shows up as a difference
    // of one.
    const auto unheld = camera->getReferenceCount();

    TouchSender touch;
    touch.began(16, 32);
    ASSERT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    EXPECT_EQ(camera->getReferenceCount(), unheld + 1);

    // Taken out of the scene and let go mid-touch: the menu still hit-tests with it.
    camera->removeFromParent();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Two references are expected here: the test's retain and the menu's hold. The count is stored
    // now because the release below leaves the menu as the only holder, and the camera may be gone
    // once the touch ends.
    const auto heldByMenu = camera->getReferenceCount();
    camera->release();
    touch.moved(48, 32);
    touch.ended(48, 32);
    EXPECT_EQ(log, (Log{"A selected", "A unselected", "B selected", "B unselected", "B activated"}));
    EXPECT_EQ(heldByMenu, 2u);

    // A cancelled touch and a menu leaving the scene let go of it as well.
    camera = Camera::create();
    camera->setDepth(1);
    scene->addChild(camera);
    // The second camera goes through the same steps as the first, so its count can be compared
    // with the same baseline.
    camera->retain();
    touch.began(16, 32);
    EXPECT_EQ(camera->getReferenceCount(), unheld + 1);
    touch.cancelled(16, 32);
    EXPECT_EQ(camera->getReferenceCount(), unheld);
    touch.began(16, 32);
    menu->removeFromParent();
    EXPECT_EQ(camera->getReferenceCount(), unheld);
    camera->release();
}

TEST_F(MenuTouchTest, SecondFingerIsNotClaimed)
{
    // Two touches with different ids: while the menu tracks the first on A, the second lands on B
    // and must neither select B nor disturb A's tracking.
    TouchSender first(1), second(2);
    first.began(16, 32);
    second.began(48, 32);
    second.ended(48, 32);
    first.ended(16, 32);
    EXPECT_EQ(log, (Log{"A selected", "A unselected", "A activated"}));
}

TEST_F(MenuTouchTest, HiddenDisabledOrCoveredMenusClaimNothing)
{
    TouchSender touch;
    // Each case switches one blocking condition on and off again. The tap after the undo must give
    // the full three entries, which shows that the condition alone had silenced the menu and that
    // it leaves no lasting effect.
    const struct {
        const char* name;
        std::function<void(bool)> set; // true: the blocking condition, false: undone
    } cases[] = {
        {"invisible item", [this](bool on) { a->setVisible(!on); }},
        {"disabled item", [this](bool on) { a->setEnabled(!on); }},
        {"disabled menu", [this](bool on) { menu->setEnabled(!on); }},
        {"invisible menu", [this](bool on) { menu->setVisible(!on); }},
    };
    for (const auto& c : cases) {
        log.clear();
        c.set(true);
        touch.began(16, 32);
        touch.ended(16, 32);
        EXPECT_TRUE(log.empty()) << c.name;
        c.set(false);
        touch.began(16, 32);
        touch.ended(16, 32);
        EXPECT_EQ(log.size(), 3u) << c.name;
    }
    // Under an invisible ancestor.
    Node* holder = Node::create();
    scene->addChild(holder);
    // Removal drops the old parent's reference, so the menu is retained until the new parent has
    // taken it.
    menu->retain();
    menu->removeFromParent();
    holder->addChild(menu);
    menu->release();
    holder->setVisible(false);
    log.clear();
    touch.began(16, 32);
    touch.ended(16, 32);
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuTouchTest, CallbackThatRemovesTheMenuDuringActivation)
{
    a->setCallback([this](Ref*) {
        log.push_back("removing");
        menu->removeFromParent(); // the last reference outside the menu's own call
    });
    TouchSender touch;
    touch.began(16, 32);
    touch.ended(16, 32);
    // The new callback replaced the logging one, so "removing" stands where "A activated" would
    // be.
    EXPECT_EQ(log, (Log{"A selected", "A unselected", "removing"}));
    EXPECT_TRUE(scene->getChildren().size() >= 1); // the scene itself is intact
    // Further touches reach nothing and nothing dangles.
    touch.began(16, 32);
    touch.ended(16, 32);
    // The log still has the three entries of the first tap, so the second tap added none.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(MenuTouchTest, CallbackThatRemovesItsItemAndLeavingWhileTracking)
{
    // The item is removed from inside its own callback, while the menu is still handling the end
    // of the touch. Afterwards the menu must not keep it as the selected item.
    a->setCallback([this](Ref*) { menu->removeChild(a, true); });
    TouchSender touch;
    touch.began(16, 32);
    touch.ended(16, 32);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_EQ(menu->getChildrenCount(), 1u);

    log.clear();
    touch.began(48, 32);
    // Keeps the menu alive past its removal so that its state can be read below.
    menu->retain();
    menu->removeFromParent(); // exits while tracking: the item is unselected
    EXPECT_EQ(log, (Log{"B selected", "B unselected"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    menu->release();
}

TEST_F(MenuTouchTest, EmptyingTheMenuWhileTrackingForgetsTheItem)
{
    PoolManager::getInstance()->getCurrentPool()->clear(); // the items live in the menu only
    TouchSender touch;
    touch.began(16, 32);
    ASSERT_EQ(menu->getSelectedItem(), a);
    menu->removeAllChildren(); // the items go while the finger is still down
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    touch.moved(48, 32);
    touch.ended(48, 32);
    // There is no "A unselected" entry: an item that has left the menu is forgotten, not called.
    // Sliding to B's former place finds nothing either, yet the end of the touch still brings the
    // menu back to waiting.
    EXPECT_EQ(log, (Log{"A selected"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTouchTest, ItemThatSwitchesAMultiplexAwayFromItsOwnLayer)
{
    // Between here and the multiplex joining the scene, the menu and the layers have no lasting
    // owner at every step. The pool must therefore not be cleared until the whole chain from scene
    // to menu is in place.
    menu->removeFromParent();
    Layer* first = Layer::create();
    Layer* second = Layer::create();
    first->addChild(menu);
    LayerMultiplex* multiplex = LayerMultiplex::createWithArray({first, second});
    scene->addChild(multiplex);
    a->setCallback([multiplex](Ref*) { multiplex->switchToAndReleaseMe(1); }); // frees the menu's own layer
    PoolManager::getInstance()->getCurrentPool()->clear(); // only the multiplex holds the layers
    TouchSender touch;
    touch.began(16, 32);
    touch.ended(16, 32);
    // Only the second layer is left as a child. The first went during the tap, together with the
    // menu that was still handling the touch.
    EXPECT_EQ(multiplex->getChildren().size(), 1u);
    EXPECT_EQ(multiplex->getChildren().at(0), second);
    touch.began(16, 32); // nothing left to claim it
    touch.ended(16, 32);
}

// Lays out menus by size alone, with no touches. The grid positions expected below depend on the
// width of 480 given here.
class MenuLayoutTest : public SceneFixture {
protected:
    MenuLayoutTest() : SceneFixture(Size(480, 320)) {}

    // Items are added in the order of the sizes, so index i in a test refers to the i-th size.
    Menu* menuOf(const std::vector<Size>& sizes)
    {
        Menu* menu = Menu::create();
        for (const Size& s : sizes) {
            MenuItem* item = MenuItem::create();
            item->setContentSize(s);
            menu->addChild(item);
        }
        return menu;
    }
    // Positions are relative to the menu's origin, around which the layouts are centred.
    static Vec2 at(Menu* menu, int i) { return menu->getChildren().at(static_cast<std::size_t>(i))->getPosition(); }
};

TEST_F(MenuLayoutTest, ColumnAndRow)
{
    Menu* column = menuOf({Size(10, 20), Size(10, 30), Size(10, 40)});
    // With a gap of 5 the column is 20 + 5 + 30 + 5 + 40 = 100 high, so it starts at y 50. The
    // first centre is 50 - 10 = 40, the next 40 - 10 - 5 - 15 = 10, the last 10 - 15 - 5 - 20 =
    // -30.
    column->alignItemsVertically();
    EXPECT_EQ(at(column, 0), Vec2(0, 40));
    EXPECT_EQ(at(column, 1), Vec2(0, 10));
    EXPECT_EQ(at(column, 2), Vec2(0, -30));

    Menu* row = menuOf({Size(10, 5), Size(10, 5)});
    // Without padding the row is 20 wide and runs from -10 to 10, which puts the two centres at -5
    // and 5.
    row->alignItemsHorizontallyWithPadding(0);
    EXPECT_EQ(at(row, 0), Vec2(-5, 0));
    EXPECT_EQ(at(row, 1), Vec2(5, 0));
}

TEST_F(MenuLayoutTest, GridsAndCountsThatDoNotFit)
{
    Menu* grid = menuOf({Size(20, 20), Size(20, 20), Size(20, 20)});
    // The counts are items per row: two, then one. Two items split the width of 480 into three
    // parts of 160, so they stand at 160 and 320, or -80 and 80 from the middle; the single item
    // of the second row is at 0.
    grid->alignItemsInColumnsWithArray({Value(2), Value(1)});
    EXPECT_FLOAT_EQ(at(grid, 0).x, -80);
    EXPECT_FLOAT_EQ(at(grid, 1).x, 80);
    EXPECT_FLOAT_EQ(at(grid, 2).x, 0);
    // Rows run downwards, so the first row has the larger y.
    EXPECT_GT(at(grid, 0).y, at(grid, 2).y);

    Menu* columns = menuOf({Size(20, 20), Size(20, 20), Size(20, 20)});
    // Here the counts are items per column: item 0 stands alone in the left column, and items 1
    // and 2 share the x of the right one.
    columns->alignItemsInRowsWithArray({Value(1), Value(2)});
    EXPECT_LT(at(columns, 0).x, at(columns, 1).x);
    EXPECT_EQ(at(columns, 1).x, at(columns, 2).x);

    // None of these counts fits three items: 2 is too few and 2 + 2 too many, 3 + 0 has an empty
    // line, the empty list places nothing, and 4 - 1 adds up to three but has a negative count. A
    // check of the sum alone would let the third and the last through.
    const struct {
        ValueVector counts;
    } refused[] = {{{Value(2)}}, {{Value(2), Value(2)}}, {{Value(3), Value(0)}}, {{}}, {{Value(4), Value(-1)}}};
    for (const auto& c : refused) {
        Menu* menu = menuOf({Size(20, 20), Size(20, 20), Size(20, 20)});
        menu->alignItemsInColumnsWithArray(c.counts);
        menu->alignItemsInRowsWithArray(c.counts);
        // Items still at the origin show that the counts are checked before anything is moved.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(at(menu, i), Vec2(0, 0));
    }
}

// A node that holds text, standing in for a label.
class TextNode : public Node, public LabelProtocol {
public:
    static TextNode* create()
    {
        auto* node = new TextNode();
        node->autorelease();
        return node;
    }
    // Makes the size follow the text at 8 points a character, so a test can tell from the width
    // that an item took over a new text: "Play" is 32 wide, "Options" 56.
    void setString(const std::string& text) override
    {
        _text = text;
        setContentSize(Size(static_cast<float>(text.size() * 8), 16));
    }
    const std::string& getString() const override { return _text; }

private:
    std::string _text;
};

using MenuItemTest = MenuLayoutTest;

TEST_F(MenuItemTest, LabelItemTextColourAndZoom)
{
    TextNode* text = TextNode::create();
    text->setString("Play");
    MenuItemLabel* item = MenuItemLabel::create(text);
    EXPECT_EQ(item->getContentSize().width, 32);
    item->setString("Options");
    EXPECT_EQ(item->getString(), "Options");
    EXPECT_EQ(item->getContentSize().width, 56);
    // A plain node lacks the text interface but is still accepted as a label; the item then has no
    // text to report.
    EXPECT_EQ(MenuItemLabel::create(Node::create())->getString(), "");

    item->setColor(Color3B(10, 20, 30));
    // Disabling shows the label in the disabled colour, while the item's own colour is kept aside
    // and comes back when it is enabled again.
    item->setEnabled(false);
    EXPECT_EQ(text->getDisplayedColor(), Color3B(126, 126, 126));
    item->selected(); // disabled: no zoom
    EXPECT_EQ(item->getNumberOfRunningActions(), 0u);
    item->setEnabled(true);
    EXPECT_EQ(item->getColor(), Color3B(10, 20, 30));

    Menu* menu = Menu::create({item});
    runScene()->addChild(menu);
    ActionManager* actions = director->getActionManager();
    item->selected();
    // The zoom is the ordinary scale action, under the item's own tag.
    EXPECT_NE(dynamic_cast<ScaleTo*>(item->getActionByTag(MenuItemLabel::kZoomActionTag)), nullptr);
    // A step of zero starts the new zoom from the current scale, so that the next step is measured
    // from there. After 0.05 s the scale is 1.1, halfway from 1 to the full 1.2.
    actions->update(0.0f);
    actions->update(0.05f);
    EXPECT_NEAR(item->getScaleX(), 1.1f, 1e-4);
    EXPECT_NEAR(item->getScaleY(), 1.1f, 1e-4);
    item->unselected();
    actions->update(0.0f);
    actions->update(0.02f);
    item->selected(); // interrupts the zoom: the resting scale stays 1
    actions->update(0.0f);
    actions->update(0.2f);
    // The second zoom began while the item was still shrinking, at a scale between 1 and 1.1. Had
    // that been taken as the resting scale, the zoom would have ended above 1.2.
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    // Activation ends the zoom and puts the resting scale back at once, with no further action
    // step.
    item->activate();
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
}

TEST_F(MenuItemTest, DisabledItemIgnoresEverything)
{
    int calls = 0;
    MenuItem* item = MenuItem::create([&calls](Ref*) { ++calls; });
    item->activate();
    EXPECT_EQ(calls, 1);
    item->setEnabled(false);
    item->activate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(item->getDescription(), "<MenuItem | tag = -1>");
    item->setContentSize(Size(10, 20));
    item->setPosition(100, 100);
    // The rectangle is centred on the position: 100 - 10 / 2 = 95 and 100 - 20 / 2 = 90.
    const Rect r = item->rect();
    EXPECT_EQ(r.origin, Vec2(95, 90));
}

TEST_F(MenuItemTest, SpriteItemShowsOneImage)
{
    Node* normal = Node::create();
    normal->setContentSize(Size(30, 10));
    Node* selected = Node::create();
    // The item takes its size from the normal image, and exactly one of its images is visible at a
    // time.
    MenuItemSprite* item = MenuItemSprite::create(normal, selected);
    EXPECT_EQ(item->getContentSize().width, 30);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
    item->selected();
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(selected->isVisible());
    item->unselected();
    item->setEnabled(false); // no disabled image: the normal one shows
    EXPECT_TRUE(normal->isVisible());
    Node* disabled = Node::create();
    // The item is already disabled, so the new image must show at once, without waiting for the
    // next change of state.
    item->setDisabledImage(disabled);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(disabled->isVisible());

    item->setNormalImage(nullptr); // refused
    EXPECT_EQ(item->getNormalImage(), normal);
    Node* replacement = Node::create();
    // The replaced image is detached from the item. The test can still ask for its parent because
    // the pool has not been cleared since it was created.
    item->setNormalImage(replacement);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(replacement->getParent(), item);

    // An image item without images is valid, unlike the font items further down, which come back
    // null when no label can be made.
    MenuItemImage* empty = MenuItemImage::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getNormalImage(), nullptr);
}

TEST_F(MenuItemTest, ImagesAndLabelsTakenAwayByOtherMeansAreForgotten)
{
    const struct {
        const char* how;
        std::function<void(MenuItem*, Node*)> takeAway;
    } ways[] = {
        {"removed from its parent", [](MenuItem*, Node* part) { part->removeFromParent(); }},
        {"all children removed", [](MenuItem* item, Node*) { item->removeAllChildren(); }},
    };
    for (const auto& way : ways) {
        MenuItemSprite* sprite = MenuItemSprite::create(Node::create(), Node::create(), Node::create());
        MenuItemLabel* label = MenuItemLabel::create(TextNode::create());
        // The items have no parent, so without these retains the clearing of the pool would free
        // them along with their parts.
        sprite->retain();
        label->retain();
        PoolManager::getInstance()->getCurrentPool()->clear(); // the parts live in their items only
        way.takeAway(sprite, sprite->getSelectedImage());
        way.takeAway(label, label->getLabel());
        EXPECT_EQ(sprite->getSelectedImage(), nullptr) << way.how;
        EXPECT_EQ(label->getLabel(), nullptr) << way.how;
        // Selecting and enabling reach for the images and the label, so a pointer left over from
        // the removed part would be used here.
        for (MenuItem* item : {static_cast<MenuItem*>(sprite), static_cast<MenuItem*>(label)}) {
            item->selected();
            item->unselected();
            item->setEnabled(false);
            item->setEnabled(true);
        }
        // Without a label there is nowhere to keep the text, so it is dropped and the item goes on
        // reporting none.
        label->setString("gone");
        EXPECT_EQ(label->getString(), "");
        sprite->release();
        label->release();
    }
}

TEST_F(MenuItemTest, ToggleCyclesAndEmptyTogglesAreSafe)
{
    std::vector<unsigned int> seen;
    Vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        MenuItem* sub = MenuItem::create();
        sub->setContentSize(Size(10.0f + i, 10));
        items.pushBack(sub);
    }
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(
        [&seen](Ref* sender) { seen.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); }, items);
    toggle->setSelectedIndex(2);
    EXPECT_EQ(toggle->getContentSize().width, 12);
    // The toggle moves on before it calls back, wrapping from the last index: (2 + 1) % 3 = 0.
    // That is why the callback sees 0, not 2.
    toggle->activate();
    EXPECT_EQ(seen, (std::vector<unsigned int>{0}));
    EXPECT_EQ(toggle->getSelectedItem(), items.at(0));
    toggle->setSelectedIndex(7); // refused
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);

    MenuItemToggle* empty = MenuItemToggle::create();
    EXPECT_EQ(empty->getSelectedItem(), nullptr);
    // With an empty list there is neither a shown item to pass the calls to nor a next index to
    // move to.
    empty->selected();
    empty->unselected();
    empty->activate();
    // Adding only extends the list. A sub-item becomes a child when it is selected, so the toggle
    // stays empty until the index is set.
    empty->addSubItem(MenuItem::create());
    EXPECT_EQ(empty->getChildrenCount(), 0u); // nothing shown yet
    empty->setSelectedIndex(0);
    EXPECT_EQ(empty->getChildrenCount(), 1u);
}

// Scripts reach the touch lookup with nil.
TEST_F(MenuItemTest, NoTouchFindsNoItem)
{
    Menu* menu = Menu::create();
    MenuItem* item = MenuItem::create();
    item->setContentSize(Size(16, 16));
    menu->addChild(item);
    // A missing touch finds nothing whether or not a camera is given, although the menu does have
    // an item.
    EXPECT_EQ(menu->getItemForTouch(nullptr, Camera::getDefaultCamera()), nullptr);
    EXPECT_EQ(menu->getItemForTouch(nullptr, nullptr), nullptr);
}

// Scripts hand a toggle any item: itself or the toggle that shows it are
// refused (each would keep the other alive for good), and one whose cleanup
// empties the list being walked is safe.
TEST_F(MenuItemTest, ToggleCleanupSurvivesSubItemsThatHoldItOrChangeItsList)
{
    MenuItemToggle* self = MenuItemToggle::create();
    self->addSubItem(self);
    EXPECT_TRUE(self->getSubItems().empty());
    self->setSubItems(Vector<MenuItem*>{self});
    EXPECT_TRUE(self->getSubItems().empty());
    self->cleanup();

    MenuItemToggle* outer = MenuItemToggle::create();
    MenuItemToggle* inner = MenuItemToggle::create();
    outer->addSubItem(inner);
    outer->setSelectedIndex(0);
    // The outer toggle already shows the inner one, so taking the outer in return would close a
    // loop of references.
    inner->addSubItem(outer);
    EXPECT_TRUE(inner->getSubItems().empty());
    outer->cleanup();
    EXPECT_EQ(inner->getParent(), outer);

    struct EmptyingItem : MenuItem {
        MenuItemToggle* toggle = nullptr;
        // Replacing the list drops the toggle's references to its sub-items, this one included, in
        // the middle of the toggle's walk. The base call that follows still needs this item alive,
        // so the walk has to hold what it visits.
        void doCleanup() override
        {
            toggle->setSubItems(Vector<MenuItem*>());
            MenuItem::doCleanup();
        }
    };
    MenuItemToggle* emptied = MenuItemToggle::create();
    for (int i = 0; i < 2; ++i) {
        auto* item = new EmptyingItem();
        item->initWithCallback(nullptr);
        item->toggle = emptied;
        emptied->addSubItem(item);
        // Gives up the reference from new, which leaves the toggle's list as the only owner.
        // Without this the items would survive the emptying and the test would prove nothing.
        item->release();
    }
    emptied->cleanup();
    EXPECT_TRUE(emptied->getSubItems().empty());

    // Self and outer/inner hold themselves through their lists.
    self->setSubItems(Vector<MenuItem*>());
    inner->setSubItems(Vector<MenuItem*>());
}

// Selecting, unselecting and enabling pass down to the sub-items: a toggle
// that shows itself, two that show each other, or a chain deeper than the
// guard's limit stop at the depth guard instead of overflowing.
TEST_F(MenuItemTest, ToggleCallsPassedDownStopOnSubItemsThatHoldIt)
{
    MenuItemToggle* self = MenuItemToggle::create(MenuItem::create());
    self->addSubItem(self);
    self->setSelectedIndex(1);

    MenuItemToggle* outer = MenuItemToggle::create();
    MenuItemToggle* inner = MenuItemToggle::create(outer);
    outer->addSubItem(inner);
    outer->setSelectedIndex(0);

    MenuItemToggle* chain = MenuItemToggle::create();
    MenuItemToggle* link = chain;
    // Each link shows the next, so a call on the head travels down the chain. At twice the guard's
    // limit, the limit is reached with links still left below.
    for (int i = 0; i < 2 * DepthGuard::kMaxDepth; ++i) {
        MenuItemToggle* next = MenuItemToggle::create();
        link->addSubItem(next);
        link->setSelectedIndex(0);
        link = next;
    }

    // Only the toggle called directly is checked: its own state must change even where the guard
    // cuts off the calls further down.
    for (MenuItemToggle* toggle : {self, outer, chain}) {
        toggle->selected();
        EXPECT_TRUE(toggle->isSelected());
        toggle->unselected();
        EXPECT_FALSE(toggle->isSelected());
        toggle->setEnabled(false);
        EXPECT_FALSE(toggle->isEnabled());
    }
    self->setSubItems(Vector<MenuItem*>());
    inner->setSubItems(Vector<MenuItem*>());
}

// The shown item can be removed and freed behind the toggle's back; the next
// selection must not touch it.
TEST_F(MenuItemTest, ToggleForgetsAShownItemThatWasFreed)
{
    Vector<MenuItem*> items;
    items.pushBack(MenuItem::create());
    items.pushBack(MenuItem::create());
    MenuItemToggle* toggle = MenuItemToggle::create(items.at(0));
    toggle->retain();
    toggle->addSubItem(items.at(1));
    // The weak handle does not keep the item alive, so it can tell when the item is really gone.
    WeakHandle<MenuItem> shown = toggle->getSelectedItem();
    items.clear();
    PoolManager::getInstance()->getCurrentPool()->clear();
    toggle->removeAllChildren();
    Vector<MenuItem*> others;
    others.pushBack(MenuItem::create());
    others.pushBack(MenuItem::create());
    // The old list was the last holder of the shown item: the local vector, the pool and the child
    // list have let go of it above. Replacing the list therefore frees it.
    toggle->setSubItems(others);
    ASSERT_EQ(shown.get(), nullptr);
    // Selecting hides the previously shown item first, and that item no longer exists.
    toggle->setSelectedIndex(1);
    EXPECT_EQ(toggle->getSelectedItem(), others.at(1));
    EXPECT_EQ(others.at(1)->getParent(), toggle);
    toggle->release();
}

// An action may hold the last reference to the item it runs on (a follow of
// the item itself): stopping it in the item's own calls frees the action and
// lets the item go, which must wait until the call is done.
TEST_F(MenuItemTest, LabelItemWhoseLastHolderIsAnActionItStops)
{
    const std::pair<const char*, std::function<void(MenuItemLabel*)>> calls[] = {
        {"activate", [](MenuItemLabel* item) { item->activate(); }},
        {"selected", [](MenuItemLabel* item) { item->selected(); }},
        {"unselected", [](MenuItemLabel* item) { item->unselected(); }},
    };
    for (const auto& [name, call] : calls) {
        int activations = 0;
        auto* item = MenuItemLabel::create(TextNode::create(), [&activations](Ref*) { ++activations; });
        // The action is tied to the very item it runs on, so it can keep that item alive after the
        // pool has let go.
        Follow* follow = Follow::create(item);
        follow->setTag(MenuItemLabel::kZoomActionTag); // what selected and unselected stop
        item->runAction(follow);
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The raw pointer may dangle once the call returns, so the checks below ask this handle
        // before they use the item.
        const WeakHandle<MenuItemLabel> alive(item);
        call(item);
        const bool activated = std::string(name) == "activate";
        EXPECT_EQ(activations, activated ? 1 : 0) << name;
        // A selection change starts a zoom, whose entry in the manager now holds the item.
        if (!activated && alive) {
            EXPECT_NE(dynamic_cast<ScaleTo*>(item->getActionByTag(MenuItemLabel::kZoomActionTag)), nullptr) << name;
            // Drops the zoom and with it the last hold on the item, so the final check is the same
            // for all three calls.
            director->getActionManager()->removeAllActionsFromTarget(item);
        }
        EXPECT_EQ(alive.get(), nullptr) << name;
    }
}

// An item whose exit drops the toggle that shows it.
class DroppingItem : public MenuItem {
public:
    static DroppingItem* create(std::function<void()> onExitDo)
    {
        auto* item = new DroppingItem();
        item->initWithCallback(nullptr);
        item->_onExitDo = std::move(onExitDo);
        item->autorelease();
        return item;
    }
    void onExit() override
    {
        MenuItem::onExit();
        // The function is moved out before it runs. It then lives in the local variable even if it
        // frees this item, and a nested exit caused by it finds nothing left to run.
        if (auto run = std::exchange(_onExitDo, nullptr))
            run();
    }

private:
    std::function<void()> _onExitDo;
};

TEST_F(MenuItemTest, ToggleDroppedByTheExitOfTheItemItHides)
{
    Node* holder = Node::create();
    runScene()->addChild(holder);
    // Declared before the items because the lambda captures it by reference. It is filled in
    // below, before any exit can run the lambda.
    MenuItemToggle* toggle = nullptr;
    int activations = 0;
    Vector<MenuItem*> items;
    items.pushBack(DroppingItem::create([&toggle] { toggle->removeFromParent(); }));
    items.pushBack(MenuItem::create());
    toggle = MenuItemToggle::createWithCallback([&activations](Ref*) { ++activations; }, items);
    holder->addChild(toggle);
    // With the vector and the pool emptied, the holder has the last reference to the toggle.
    items.clear();
    PoolManager::getInstance()->getCurrentPool()->clear();
    const WeakHandle<MenuItemToggle> alive(toggle);
    // Moving from the first item to the second makes the first one exit, which removes the toggle
    // from its holder in the middle of this call. The callback must still run once, and only then
    // may the toggle go.
    toggle->activate();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(alive.get(), nullptr);
}

TEST_F(MenuItemTest, FontItemsUseTheInstalledLabelKind)
{
    MenuItemFont::setLabelFactory(nullptr);
    EXPECT_EQ(MenuItemFont::create("Play"), nullptr);

    std::vector<std::string> made;
    MenuItemFont::setLabelFactory([&made](const std::string& text, const std::string& font, float size) -> Node* {
        made.push_back(font + " " + std::to_string(static_cast<int>(size)));
        TextNode* label = TextNode::create();
        label->setString(text);
        // Replaces the width of 8 a character set by the text with one that depends on the font
        // size: "Play" at 32 is 4 * 32 / 2 = 64 wide, and at 10 it is 20.
        label->setContentSize(Size(text.size() * size / 2, size));
        return label;
    });
    EXPECT_EQ(MenuItemFont::getFontName(), "Marker Felt");
    EXPECT_EQ(MenuItemFont::getFontSize(), 32);
    MenuItemFont::setFontName("Sans");
    // The last name set before an item is created counts. No label is made for "Sans", as the list
    // of made labels shows.
    MenuItemFont::setFontName("Serif");
    MenuItemFont* first = MenuItemFont::create("Play");
    ASSERT_NE(first, nullptr);
    MenuItemFont::setFontName("Mono");
    MenuItemFont::setFontSize(20);
    MenuItemFont* second = MenuItemFont::create("Quit");
    ASSERT_NE(second, nullptr);
    // Each item keeps the name and size in force when it was created, so the later change to
    // "Mono" and 20 leaves the first one alone.
    EXPECT_EQ(first->getFontNameObj(), "Serif");
    EXPECT_EQ(first->getFontSizeObj(), 32);
    EXPECT_EQ(second->getFontNameObj(), "Mono");
    EXPECT_TRUE(first->getContentSize().equals(Size(64, 32)));

    // A new size has the factory build a new label with the item's own font, not the current
    // default, and with the same text. The old label is removed, which leaves one child.
    first->setFontSizeObj(10);
    EXPECT_EQ(first->getString(), "Play");
    EXPECT_TRUE(first->getContentSize().equals(Size(20, 10)));
    EXPECT_EQ(first->getChildrenCount(), 1u);
    EXPECT_EQ(made, (std::vector<std::string>{"Serif 32", "Mono 20", "Serif 10"}));

    // Name, size and factory are static and outlast the test, so they are put back for whatever
    // runs next. The factory must also go because its lambda refers to the local list of made
    // labels.
    MenuItemFont::setFontName("Marker Felt");
    MenuItemFont::setFontSize(32);
    MenuItemFont::setLabelFactory(nullptr);

    EXPECT_EQ(MenuItemAtlasFont::create("12", "digits.png", 8, 12, '0'), nullptr);
    // Atlas items have a factory of their own, apart from the one for font items. Here the width
    // is 2 characters * 8 = 16.
    MenuItemAtlasFont::setLabelFactory([](const std::string& text, const std::string&, int w, int h, char) -> Node* {
        TextNode* label = TextNode::create();
        label->setString(text);
        label->setContentSize(Size(static_cast<float>(text.size() * w), static_cast<float>(h)));
        return label;
    });
    MenuItemAtlasFont* digits = MenuItemAtlasFont::create("12", "digits.png", 8, 12, '0');
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(digits->getString(), "12");
    EXPECT_EQ(digits->getContentSize().width, 16);
    MenuItemAtlasFont::setLabelFactory(nullptr);
}

} // namespace
