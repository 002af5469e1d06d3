/*
 * Builds the elements of a rich text: text, image, custom node and line break, all sharing a tag,
 * a color and an opacity. Each create goes through makeElement, which allocates, runs the matching
 * init and autoreleases the result. Text elements own a Lua handler and custom node elements hold
 * a reference to their node; both are given up in the destructor or when init replaces them.
 */
#include "game/modules/RichElementEx.h"

#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <new>
#include <utility>

namespace {

// Every factory: allocate without throwing, init, autorelease.
template <class T, class... Args>
T* makeElement(Args&&... args)
{
    // Null comes back only when the allocation fails, as the result of init is not looked at. The
    // element is autoreleased, so a caller that keeps it must retain it.
    T* element = new (std::nothrow) T();
    if (!element)
        return nullptr;
    element->init(std::forward<Args>(args)...);
    element->autorelease();
    return element;
}

void releaseHandler(int handler)
{
    // Both NO_HANDLER and 0 stand for no handler, so neither reaches the Lua stack.
    if (handler != RichElementTextEx::NO_HANDLER && handler != 0)
        ge::LuaEngine::getInstance()->getLuaStack()->releaseHandler(handler);
}

} // namespace

bool RichElementEx::init(int tag, const ge::Color3B& color, std::uint8_t opacity)
{
    _tag = tag;
    _color = color;
    _opacity = opacity;
    return true;
}

RichElementTextEx* RichElementTextEx::create(int tag, const ge::Color3B& color, std::uint8_t opacity,
                                             const std::string& text, const std::string& fontName, float fontSize,
                                             bool underline, int handler)
{
    return makeElement<RichElementTextEx>(tag, color, opacity, text, fontName, fontSize, underline, handler);
}

RichElementTextEx::~RichElementTextEx()
{
    releaseHandler(_handler);
}

bool RichElementTextEx::init(int tag, const ge::Color3B& color, std::uint8_t opacity, const std::string& text,
                             const std::string& fontName, float fontSize, bool underline, int handler)
{
    RichElementEx::init(tag, color, opacity);
    _text = text;
    _fontName = fontName;
    _fontSize = fontSize;
    _underline = underline ? 1 : 0;
    // The element takes over the handler it is given. Passing the one it already holds changes
    // nothing; releasing it first would leave the element with a dead handler.
    if (handler != _handler) {
        releaseHandler(_handler);
        _handler = handler;
    }
    return true;
}

RichElementImageEx* RichElementImageEx::create(int tag, const ge::Color3B& color, std::uint8_t opacity,
                                               const std::string& filePath)
{
    return makeElement<RichElementImageEx>(tag, color, opacity, filePath);
}

bool RichElementImageEx::init(int tag, const ge::Color3B& color, std::uint8_t opacity, const std::string& filePath)
{
    RichElementEx::init(tag, color, opacity);
    _filePath = filePath;
    return true;
}

RichElementCustomNodeEx* RichElementCustomNodeEx::create(int tag, const ge::Color3B& color, std::uint8_t opacity,
                                                         ge::Node* node)
{
    return makeElement<RichElementCustomNodeEx>(tag, color, opacity, node);
}

RichElementCustomNodeEx::~RichElementCustomNodeEx()
{
    // Balances the retain in init; the node may be null.
    if (_node)
        _node->release();
}

bool RichElementCustomNodeEx::init(int tag, const ge::Color3B& color, std::uint8_t opacity, ge::Node* node)
{
    RichElementEx::init(tag, color, opacity);
    // The new node is retained before the old one is released. If both are the same node and only
    // this element holds it, its count goes from 1 to 2 and back to 1 rather than reaching 0.
    if (node)
        node->retain();
    if (_node)
        _node->release();
    _node = node;
    return true;
}

RichElementNewLineEx* RichElementNewLineEx::create(int tag, const ge::Color3B& color, std::uint8_t opacity)
{
    return makeElement<RichElementNewLineEx>(tag, color, opacity);
}
