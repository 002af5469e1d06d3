/*
 * Turns a list of retained elements into positioned child nodes. Inserting or removing an element
 * marks the layout dirty, and formatText then drops the old renderers and listeners, sorts the
 * elements into _lines and lets placeLines position the nodes. In wrapping mode _leftSpace carries
 * the width still free on the current line from one element to the next, while in one-row mode
 * nodes are simply appended at their natural size. References to the nodes are held by _lines
 * during the walk and by _renderers afterwards, until clearLayout gives them up.
 */
#include "game/modules/RichTextEx.h"

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/text/Label.h"
#include "engine/widgets/UIHelper.h"
#include "game/modules/RichElementEx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

constexpr float kUnderlineHeight = 2.0f;

// Reads the script handler id back out of the user data pointer, where makeTextRun stored it as an
// integer. A null pointer reads as 0, which is why setTextTouchEvent takes 0 for no handler.
int handlerOf(const ge::Node* node)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(node->getUserData()));
}

// A font name that exists as a file is loaded as a TTF font; any other name is passed on as the
// name of a system font.
ge::Label* makeLabel(const std::string& text, const std::string& fontName, float fontSize)
{
    if (ge::FileUtils::getInstance()->isFileExist(fontName))
        return ge::Label::createWithTTF(text, fontName, fontSize);
    return ge::Label::createWithSystemFont(text, fontName, fontSize);
}

// Start and count are in characters, not bytes, so a cut made by placeText does not split a
// multi-byte character.
std::string utf8Sub(const std::string& text, std::size_t start, std::size_t count)
{
    return ge::ui::Helper::getSubStringOfUTF8String(text, start, count);
}

} // namespace

// A widget whose init fails is deleted and null is returned. A good one goes to the autorelease
// pool, so the caller must retain it or add it to a parent to keep it.
RichTextEx* RichTextEx::create()
{
    auto* widget = new (std::nothrow) RichTextEx();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

// The touch callbacks capture this, so clearLayout has to unregister them before the object goes.
// The references taken in insertElement are given back after that.
RichTextEx::~RichTextEx()
{
    clearLayout();
    for (RichElementEx* element : _elements)
        element->release();
}

// ---------------------------------------------------------------- elements

void RichTextEx::insertElement(RichElementEx* element, int index)
{
    // An index equal to the count appends: with 3 elements, 0 to 3 are accepted and 4 is refused.
    if (!element || index < 0 || static_cast<std::size_t>(index) > _elements.size()) {
        ge::log("RichTextEx: element refused at index %d of %zu", index, _elements.size());
        return;
    }
    element->retain();
    _elements.insert(_elements.begin() + index, element);
    markDirty();
}

void RichTextEx::pushBackElement(RichElementEx* element)
{
    insertElement(element, static_cast<int>(_elements.size()));
}

void RichTextEx::removeElement(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _elements.size()) {
        ge::log("RichTextEx: no element at index %d of %zu", index, _elements.size());
        return;
    }
    RichElementEx* element = _elements[index];
    _elements.erase(_elements.begin() + index);
    // Released after the erase, because this may be the last reference and the list must not hold
    // a destroyed element.
    element->release();
    markDirty();
}

// The pointer is only compared until it is found, so an element that is not in the list is left
// untouched and loses no reference.
void RichTextEx::removeElement(RichElementEx* element)
{
    auto it = std::find(_elements.begin(), _elements.end(), element);
    if (it != _elements.end()) {
        _elements.erase(it);
        element->release();
    }
    markDirty();
}

// Switches between one row (true) and wrapping at the custom width (false). The comparison comes
// before the base call, while _ignoreSize still holds the old mode.
void RichTextEx::ignoreContentAdaptWithSize(bool ignore)
{
    if (ignore != _ignoreSize)
        markDirty();
    Widget::ignoreContentAdaptWithSize(ignore);
}

// ---------------------------------------------------------------- layout

void RichTextEx::clearLayout()
{
    // Renderers and taps of the previous layout go: a relayout would
    // otherwise stack new renderers over the old ones.
    for (ge::EventListenerTouchOneByOne* listener : _touchListeners) {
        if (_eventDispatcher)
            _eventDispatcher->removeEventListener(listener);
        listener->release();
    }
    _touchListeners.clear();
    for (ge::Node* node : _renderers) {
        // A custom node may have been moved to another parent since the last layout and must not
        // be pulled out of it. It is removed without cleanup, since the next layout may place it
        // again.
        if (node->getParent() == this)
            removeChild(node, false);
        node->release();
    }
    _renderers.clear();
}

// Elements are first sorted into _lines and become children only in placeLines, because in
// wrapping mode the height of a line is known only once its tallest node is.
void RichTextEx::formatText()
{
    if (!_formatDirty)
        return;
    // Cleared first: anything below that reenters (a node's callbacks) sees a
    // finished layout instead of starting another.
    _formatDirty = false;
    removeAllProtectedChildren();
    clearLayout();
    _lines.clear();
    // Opens the first line, so that append and placeText have a _lines.back() to work on.
    newLine();
    // Elements are retained for the walk: nothing below calls out, but a
    // node's enter callback could still change the list.
    const std::vector<RichElementEx*> elements = _elements;
    for (RichElementEx* element : elements)
        element->retain();
    for (RichElementEx* element : elements) {
        switch (element->getKind()) {
        case RichElementEx::TEXT:
            // In one-row mode the run is taken whole, whatever its width. Colour and opacity are
            // set here because makeTextRun gives them to the underline bar alone.
            if (_ignoreSize) {
                auto* text = static_cast<RichElementTextEx*>(element);
                if (ge::Label* label = makeTextRun(text->getText(), *text)) {
                    label->setColor(element->getColor());
                    label->setOpacity(element->getOpacity());
                    append(label, true);
                }
            } else {
                placeText(*element);
            }
            break;
        case RichElementEx::IMAGE: {
            ge::Sprite* sprite = ge::Sprite::create(static_cast<RichElementImageEx*>(element)->getFilePath());
            // An image that yields no sprite is passed over and takes no space.
            if (!sprite)
                break;
            if (_ignoreSize) {
                sprite->setColor(element->getColor());
                sprite->setOpacity(element->getOpacity());
                append(sprite, false);
            } else {
                placeNode(sprite);
            }
            break;
        }
        case RichElementEx::CUSTOM: {
            ge::Node* node = static_cast<RichElementCustomNodeEx*>(element)->getNode();
            // A node shown elsewhere (or twice in this list) cannot be placed.
            if (!node || (node->getParent() && node->getParent() != this))
                break;
            if (_ignoreSize) {
                node->setColor(element->getColor());
                node->setOpacity(element->getOpacity());
                append(node, false);
            } else {
                placeNode(node);
            }
            break;
        }
        case RichElementEx::NEWLINE: newLine(); break;
        default: break;
        }
    }
    for (RichElementEx* element : elements)
        element->release();
    placeLines();
    // The placed nodes have a second reference through _renderers by now, so the one taken in
    // append can go.
    for (auto& line : _lines)
        for (Placed& placed : line)
            placed.node->release();
    _lines.clear();
    // Naming the base class bypasses overrides further down. One-row mode takes the size of the
    // row just measured; wrapping mode keeps the custom size even when the lines run past its
    // height.
    ge::ProtectedNode::setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

// Opens an empty line with the full custom width free. A line that stays empty has height 0 but
// still costs _verticalSpace in placeLines.
void RichTextEx::newLine()
{
    _leftSpace = _customSize.width;
    _lines.emplace_back();
}

void RichTextEx::append(ge::Node* node, bool textRun)
{
    if (_lines.empty())
        return;
    // The same node twice in one layout would be added as a child twice.
    for (const auto& line : _lines)
        for (const Placed& placed : line)
            if (placed.node == node)
                return;
    node->retain();
    _lines.back().push_back({node, textRun});
}

// The bar travels on the label as its user object and the handler id as its user data, and
// placeLines picks both up. The element must be a text element, as the cast is not checked.
ge::Label* RichTextEx::makeTextRun(const std::string& text, const RichElementEx& element)
{
    const auto& run = static_cast<const RichElementTextEx&>(element);
    ge::Label* label = makeLabel(text, run.getFontName(), run.getFontSize());
    if (!label)
        return nullptr;
    if (run.isUnderline()) {
        ge::Sprite* bar = ge::Sprite::create();
        // The bar is as wide as this very label, which is why placeText builds a new run for each
        // piece instead of reusing the label it measures with.
        bar->setTextureRect(ge::Rect(0, 0, label->getBoundingBox().size.width, kUnderlineHeight));
        bar->setColor(run.getColor());
        bar->setOpacity(run.getOpacity());
        bar->setAnchorPoint(ge::Vec2::ZERO);
        bar->setPosition(ge::Vec2::ZERO);
        label->setUserObject(bar);
    }
    if (run.getHandler() != RichElementTextEx::NO_HANDLER)
        label->setUserData(reinterpret_cast<void*>(static_cast<std::intptr_t>(run.getHandler())));
    return label;
}

// Each pass either places the remaining text whole, moves it to a new line, or cuts off the head
// that fits and goes round again with the rest.
void RichTextEx::placeText(const RichElementEx& element)
{
    std::string text = static_cast<const RichElementTextEx&>(element).getText();
    // A loop rather than recursion: a long run in a narrow widget makes one
    // line per character.
    for (;;) {
        ge::Label* label = makeTextRun(text, element);
        if (!label)
            return;
        const float width = label->getContentSize().width;
        const float avail = _leftSpace;
        // When the text is too wide, _leftSpace goes negative by the overshoot, which the estimate
        // below uses; newLine resets it afterwards.
        _leftSpace -= width;
        if (_leftSpace >= 0.0f) {
            label->setColor(element.getColor());
            label->setOpacity(element.getOpacity());
            append(label, true);
            return;
        }
        // An image or node already filled this line: the run starts on the next.
        if (avail <= 0.0f && !_lines.back().empty()) {
            newLine();
            continue;
        }
        const long length = static_cast<long>(ge::StringUtils::getUTF8CharCount(text));
        // Guesses the cut from the average character width. With 20 characters, 200 wide, and 50
        // free, _leftSpace is -150 and (-150 / 200 + 1) * 20 gives 5. The exact search below then
        // starts close to the answer.
        const double estimate = width > 0.0f ? (double(_leftSpace) / width + 1.0) * double(length) : 1.0;
        long n = std::isfinite(estimate) ? static_cast<long>(std::clamp(estimate, 1.0, double(length))) : 1;
        auto measure = [&](long count) {
            label->setString(utf8Sub(text, 0, static_cast<std::size_t>(count)));
            return label->getContentSize().width;
        };
        long fits = n;
        const float headWidth = measure(n);
        // Characters differ in width, so the guess is corrected one character at a time, down if
        // too wide and up if there is room. With 50 free, a guess of 5 measuring 56 and 4
        // characters measuring 45, fits becomes 4. It stays 0 if not even one character fits.
        if (headWidth > avail) {
            fits = 0;
            for (; n > 1; --n)
                if (measure(n - 1) <= avail) {
                    fits = n - 1;
                    break;
                }
        } else if (headWidth < avail) {
            for (; n < length && measure(n + 1) <= avail; ++n)
                fits = n + 1;
        }
        // A line always takes at least one character.
        const long taken = std::max(fits, 1L);
        if (ge::Label* head = makeTextRun(utf8Sub(text, 0, static_cast<std::size_t>(taken)), element)) {
            head->setColor(element.getColor());
            head->setOpacity(element.getOpacity());
            append(head, true);
        }
        // What follows starts on a fresh line, be it the rest of this run or, once the text is
        // used up, the next element.
        newLine();
        if (taken >= length)
            return;
        // At least one character was taken, so the rest gets shorter with each cut and the loop
        // ends.
        text = utf8Sub(text, static_cast<std::size_t>(taken), static_cast<std::size_t>(length - taken));
    }
}

// A node is not cut: if it does not fit, it moves to a new line. One wider than the widget is
// placed there anyway and leaves _leftSpace negative, which makes placeText open another line for
// text that follows.
void RichTextEx::placeNode(ge::Node* node)
{
    const float width = node->getContentSize().width;
    _leftSpace -= width;
    if (_leftSpace < 0.0f) {
        newLine();
        _leftSpace -= width;
    }
    append(node, false);
}

void RichTextEx::placeLines()
{
    // Nodes are positioned by their bottom left corner. The extra reference belongs to _renderers
    // and is released in clearLayout.
    auto place = [this](ge::Node* node, float x, float y) {
        node->setAnchorPoint(ge::Vec2::ZERO);
        node->setPosition(ge::Vec2(x, y));
        addChild(node, 1);
        node->retain();
        _renderers.push_back(node);
    };
    if (_ignoreSize) {
        // One row: later lines (after line breaks) are not shown.
        float x = 0.0f, tallest = 0.0f;
        if (!_lines.empty())
            for (const Placed& placed : _lines.front()) {
                place(placed.node, x, 0.0f);
                x += placed.node->getContentSize().width;
                tallest = std::max(tallest, placed.node->getContentSize().height);
            }
        // Read through getVirtualRendererSize when formatText sets the widget's size. Underline
        // bars and taps are attached in the wrapping branch below.
        _rowSize = ge::Size(x, tallest);
        return;
    }
    float y = _customSize.height;
    for (const auto& line : _lines) {
        float height = 0.0f;
        for (const Placed& placed : line)
            height = std::max(height, placed.node->getContentSize().height);
        y -= height + _verticalSpace;
        float x = 0.0f;
        for (const Placed& placed : line) {
            place(placed.node, x, y);
            // A custom node may carry user data of its own, which must not be read as a handler
            // id, so only text runs get here.
            if (placed.textRun) {
                if (auto* bar = dynamic_cast<ge::Sprite*>(placed.node->getUserObject()); bar && !bar->getParent())
                    placed.node->addChild(bar);
                setTextTouchEvent(placed.node);
            }
            x += placed.node->getContentSize().width;
        }
    }
}

// ---------------------------------------------------------------- taps

void RichTextEx::setTextTouchEvent(ge::Node* node)
{
    const int handler = handlerOf(node);
    if (handler == 0 || handler == RichElementTextEx::NO_HANDLER || !_eventDispatcher)
        return;
    // Tested in the node's own space, so the position and scale of the widget are already
    // accounted for. The edges count as inside.
    auto inside = [node](ge::Touch* touch) {
        const ge::Vec2 p = node->convertToNodeSpace(touch->getLocation());
        const ge::Size& size = node->getContentSize();
        return p.x >= 0.0f && p.y >= 0.0f && p.x <= size.width && p.y <= size.height;
    };
    ge::EventListenerTouchOneByOne* listener = ge::EventListenerTouchOneByOne::create();
    listener->retain();
    _touchListeners.push_back(listener);
    // Returning true claims the touch, so its moves and its end come to this listener. The
    // _touchMoved flag is shared by all runs of the widget.
    listener->touchBegan = [this, inside](ge::Touch* touch, ge::Event*) {
        if (!inside(touch))
            return false;
        _touchMoved = false;
        return true;
    };
    listener->touchMoved = [this](ge::Touch* touch, ge::Event*) {
        const ge::Vec2 delta = touch->getDelta();
        // Compares a single step, not the distance from the start: ten steps of 3 keep the tap,
        // one step of 6 cancels it.
        if (std::abs(delta.x) > TAP_SLOP || std::abs(delta.y) > TAP_SLOP)
            _touchMoved = true;
    };
    // Only a jump cancels a tap: a finger that crept off the run still taps,
    // wherever it is lifted. The handler runs last: it may remove this widget.
    listener->touchEnded = [this, handler](ge::Touch*, ge::Event*) {
        if (_touchMoved)
            return;
        _touchMoved = true;
        ge::LuaEngine::getInstance()->getLuaStack()->executeFunctionByHandler(handler, 0);
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, node);
}
