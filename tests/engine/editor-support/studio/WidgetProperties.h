/*
 * Flattens a widget tree into one sorted map of text, so that two trees can be compared key by key
 * and a difference names the widget and the property. describe writes the values common to
 * widgets, then those of each kind the widget casts to, and calls itself for named child widgets,
 * so the tree adds to the caller's one map. The str overloads give each value a fixed text form.
 * Keys hold the widget's own name and not its path, so names need to be unique within a tree: a
 * later widget of the same name overwrites the earlier one's keys.
 */
#pragma once
// What the studio readers set on a widget, as text keyed by the widget's
// name and the property's, so widgets read on different roads compare
// property by property.
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

#include <map>
#include <sstream>
#include <string>

namespace ge::test {

using Properties = std::map<std::string, std::string>;

// Streams with the default format: a bool gives 1 or 0, and a float six significant digits, so
// floats that differ only beyond those digits compare equal. The overloads below win over this
// template for their types.
template <class T>
inline std::string str(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
inline std::string str(const Vec2& v)
{
    return str(v.x) + "," + str(v.y);
}
inline std::string str(const Size& s)
{
    return str(s.width) + "x" + str(s.height);
}
// The casts print the channels as numbers, where a character-typed value would stream as a
// character. Color3B(10, 255, 30) gives "10/255/30".
inline std::string str(const Color3B& c)
{
    return str(int(c.r)) + "/" + str(int(c.g)) + "/" + str(int(c.b));
}
// Rect(1, 2, 3, 4) gives "1,2+3x4" through the Vec2 and Size overloads.
inline std::string str(const Rect& r)
{
    return str(r.origin) + "+" + str(r.size);
}

// Every property the readers set that the roads share, keyed by the widget's
// name and the property's.
inline void describe(ui::Widget* w, Properties& out)
{
    const std::string n = w->getName() + ".";
    out[n + "tag"] = str(w->getTag());
    out[n + "actionTag"] = str(w->getActionTag());
    out[n + "position"] = str(w->getPosition());
    out[n + "scale"] = str(Vec2(w->getScaleX(), w->getScaleY()));
    out[n + "rotation"] = str(Vec2(w->getRotationSkewX(), w->getRotationSkewY()));
    out[n + "visible"] = str(w->isVisible());
    out[n + "zOrder"] = str(w->getLocalZOrder());
    out[n + "opacity"] = str(int(w->getOpacity()));
    out[n + "anchor"] = str(w->getAnchorPoint());
    if (!dynamic_cast<ui::Text*>(w))
        out[n + "colour"] = str(w->getColor());
    // Text widgets follow their renderer's size on some roads only.
    if (!dynamic_cast<ui::Text*>(w) && !dynamic_cast<ui::TextAtlas*>(w) && !dynamic_cast<ui::TextBMFont*>(w))
        out[n + "size"] = str(w->getContentSize());
    // The kind checks are separate ifs and not an else chain because kinds overlap: a ListView is
    // also a ScrollView and a Layout, and fills all three groups.
    if (auto* b = dynamic_cast<ui::Button*>(w)) {
        out[n + "title"] = b->getTitleText();
        out[n + "titleColour"] = str(b->getTitleColor());
        out[n + "titleSize"] = str(b->getTitleFontSize());
        out[n + "bright"] = str(b->isBright());
    }
    if (auto* c = dynamic_cast<ui::CheckBox*>(w))
        out[n + "selected"] = str(c->isSelected());
    if (auto* i = dynamic_cast<ui::ImageView*>(w)) {
        out[n + "scale9"] = str(i->isScale9Enabled());
        out[n + "capInsets"] = str(i->getCapInsets());
    }
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(w)) {
        out[n + "percent"] = str(bar->getPercent());
        out[n + "direction"] = str(int(bar->getDirection()));
    }
    if (auto* s = dynamic_cast<ui::Slider*>(w))
        out[n + "percent"] = str(s->getPercent());
    if (auto* t = dynamic_cast<ui::Text*>(w)) {
        out[n + "string"] = t->getString();
        out[n + "fontSize"] = str(t->getFontSize());
        out[n + "hAlignment"] = str(int(t->getTextHorizontalAlignment()));
    }
    if (auto* a = dynamic_cast<ui::TextAtlas*>(w))
        out[n + "string"] = a->getString();
    if (auto* bm = dynamic_cast<ui::TextBMFont*>(w))
        out[n + "string"] = bm->getString();
    if (auto* f = dynamic_cast<ui::TextField*>(w)) {
        out[n + "placeHolder"] = f->getPlaceHolder();
        out[n + "string"] = f->getString();
        out[n + "fontSize"] = str(f->getFontSize());
        out[n + "maxLength"] = str(f->isMaxLengthEnabled()) + ":" + str(f->getMaxLength());
        out[n + "password"] = str(f->isPasswordEnabled()) + ":" + f->getPasswordStyleText();
    }
    if (auto* l = dynamic_cast<ui::Layout*>(w)) {
        out[n + "clip"] = str(l->isClippingEnabled());
        out[n + "colourType"] = str(int(l->getBackGroundColorType()));
        out[n + "bgColour"] = str(l->getBackGroundColor());
        out[n + "bgOpacity"] = str(int(l->getBackGroundColorOpacity()));
        out[n + "bgVector"] = str(l->getBackGroundColorVector());
    }
    if (auto* s = dynamic_cast<ui::ScrollView*>(w)) {
        out[n + "inner"] = str(s->getInnerContainerSize());
        out[n + "scrollDirection"] = str(int(s->getDirection()));
        out[n + "bounce"] = str(s->isBounceEnabled());
    }
    if (auto* list = dynamic_cast<ui::ListView*>(w)) {
        // A PageView casts to ListView too, but its gravity and item margin are left out; its
        // scroll and layout values are still written above.
        if (!dynamic_cast<ui::PageView*>(w)) {
            out[n + "gravity"] = str(int(list->getGravity()));
            out[n + "itemMargin"] = str(list->getItemsMargin());
        }
    }
    // A child without a name is skipped with its whole subtree, so a named widget below it is not
    // described. The starting widget has no such check: unnamed, it writes keys such as ".tag".
    for (Node* child : w->getChildren())
        if (auto* widget = dynamic_cast<ui::Widget*>(child); widget && !widget->getName().empty())
            describe(widget, out);
}

} // namespace ge::test
