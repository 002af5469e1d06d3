// Removal runs the exit handlers of what goes, and a handler may take away
// the last owner of the node doing the removal. Every removal holds that node
// until it is done: without the hold these are uses of freed memory (shown by
// the address sanitizer).
#include <gtest/gtest.h>

#include <functional>

#include "WidgetFixture.h"
#include "engine/extensions/ScrollView.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/TabControl.h"

using namespace ge;
using namespace ge::ui;

namespace {

class RemovalKeepAliveTest : public WidgetFixture {};

// A part whose exit handler takes the remover out of the scene, its only owner.
void dropsOnExit(Node* part, Node* remover)
{
    // The handler holds the remover weakly. A strong reference would keep it alive through the
    // removal and hide the very case under test. The check for null covers a remover that is
    // already gone when the part exits.
    part->setOnExitCallback([weak = WeakHandle<Node>(remover)] {
        if (Node* owner = weak.get())
            owner->removeFromParent();
    });
}

// Each row is one way of removing a part. The remover's method sets off the part's exit handler,
// the handler drops the remover from the scene, and the method then still has to finish its work
// on a live object.
TEST_F(RemovalKeepAliveTest, TheRemoverOutlivesAnExitHandlerThatDropsIt)
{
    struct Case {
        const char* what;
        // Makes the remover with one part in it; the part is returned.
        std::function<Node*(Node*& remover)> make;
        // Runs the removal under test. The remover is expected to be gone when this returns, so
        // the pointer must not be used afterwards.
        std::function<void(Node* remover)> remove;
    };
    const Case cases[] = {
        {"extension scroll view, removeAllChildren",
         [](Node*& remover) {
             remover = extension::ScrollView::create(Size(40, 40));
             Node* part = Node::create();
             remover->addChild(part);
             return part;
         },
         [](Node* remover) { remover->removeAllChildren(); }},
        {"extension scroll view, removeChild",
         [](Node*& remover) {
             remover = extension::ScrollView::create(Size(40, 40));
             Node* part = Node::create();
             remover->addChild(part);
             return part;
         },
         [](Node* remover) {
             // The part was added to the scroll view but is found among its container's children,
             // so it is fetched from there and handed to the outer view's removeChild.
             remover->removeChild(static_cast<extension::ScrollView*>(remover)->getContainer()->getChildren().at(0));
         }},
        {"tab control, removeTab",
         [](Node*& remover) {
             auto* tabs = TabControl::create();
             remover = tabs;
             TabHeader* header = TabHeader::create();
             // The header serves as the part, since it goes out of the scene together with its
             // tab.
             tabs->insertTab(0, header, Layout::create());
             return header;
         },
         [](Node* remover) { static_cast<TabControl*>(remover)->removeTab(0); }},
        {"layout, removeAllChildren",
         [](Node*& remover) {
             remover = Layout::create();
             Node* part = Node::create();
             remover->addChild(part);
             return part;
         },
         [](Node* remover) { remover->removeAllChildren(); }},
        {"list view, removeItem",
         [](Node*& remover) {
             auto* list = ListView::create();
             remover = list;
             Widget* item = Widget::create();
             // No frame runs between this and the removal, so the item leaves a list that has not
             // yet had a layout pass in the scene.
             list->pushBackCustomItem(item);
             return item;
         },
         [](Node* remover) { static_cast<ListView*>(remover)->removeItem(0); }},
        {"list view, removeAllItems",
         [](Node*& remover) {
             auto* list = ListView::create();
             remover = list;
             Widget* item = Widget::create();
             list->pushBackCustomItem(item);
             return item;
         },
         [](Node* remover) { static_cast<ListView*>(remover)->removeAllItems(); }},
        {"page view, removePage",
         [](Node*& remover) {
             auto* pages = PageView::create();
             remover = pages;
             Layout* page = Layout::create();
             pages->addPage(page);
             return page;
         },
         [](Node* remover) {
             auto* pages = static_cast<PageView*>(remover);
             pages->removePage(pages->getItem(0));
         }},
        {"menu item label, setLabel",
         [](Node*& remover) {
             Node* label = Node::create();
             // The label becomes a child of the menu item. Setting another one takes the old label
             // out, so the removal happens inside a setter.
             remover = MenuItemLabel::create(label);
             return label;
         },
         [](Node* remover) { static_cast<MenuItemLabel*>(remover)->setLabel(Node::create()); }},
        {"menu, removeAllChildren",
         [](Node*& remover) {
             remover = Menu::create();
             // The part is a menu item and not a bare node because that is the kind of child a
             // menu takes.
             MenuItem* item = MenuItem::create();
             remover->addChild(item);
             return item;
         },
         [](Node* remover) { remover->removeAllChildren(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* remover = nullptr;
        Node* part = c.make(remover);
        ASSERT_NE(remover, nullptr);
        // The part has to enter the scene with its remover, or there would be no exit to run its
        // handler later.
        scene->addChild(remover);
        dropsOnExit(part, remover);
        drainPool(); // the scene is the remover's only owner now
        // The weak handle does not count as an owner, so it can tell whether the remover was
        // freed.
        const WeakHandle<Node> weak = remover;
        c.remove(remover);
        // In the handler the scene lets go and the hold is the last owner, so its release must
        // free the remover. The check also fails if the handler did not run, as the scene would
        // still own the remover, or if the hold leaked.
        EXPECT_EQ(weak.get(), nullptr) << "the hold is let go once the removal is done";
    }
}

} // namespace
