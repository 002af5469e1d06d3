/*
 * Implements a layer that scripts use to load builder documents and to hook Lua functions to the
 * nodes read from them. Loading is passed on to a reader, with the proxy as owner on request. A
 * node's Lua class name is found by walking a fixed table of type tests, and handlers are
 * registered with the process-wide script handler manager according to the node's kind.
 */
#include "engine/scripting/lua-bindings/manual/builder/BuilderProxy.h"

#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/extensions/ControlButton.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/text/Label.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/widgets/Scale9Sprite.h"

#include <new>

namespace {

// A null object gives false, since dynamic_cast of null is null.
template <class T>
bool is(ge::Ref* object)
{
    return dynamic_cast<T*>(object) != nullptr;
}

// Tested in order: the first kind the node is (or derives from) names it.
struct TypeName {
    bool (*test)(ge::Ref*);
    const char* name;
};
// Rows for derived kinds must stay above the row of their base. With ge.MenuItem moved to the top,
// for example, an image item would be named ge.MenuItem.
const TypeName kTypeNames[] = {
    {is<ge::Label>, "ge.Label"},
    {is<ge::Sprite>, "ge.Sprite"},
    {is<ge::extension::ControlButton>, "ge.ControlButton"},
    {is<ge::LayerGradient>, "ge.LayerGradient"},
    {is<ge::LayerColor>, "ge.LayerColor"},
    {is<ge::ui::Scale9Sprite>, "geui.Scale9Sprite"},
    {is<ge::Menu>, "ge.Menu"},
    {is<ge::MenuItemAtlasFont>, "ge.MenuItemAtlasFont"},
    {is<ge::MenuItemFont>, "ge.MenuItemFont"},
    {is<ge::MenuItemLabel>, "ge.MenuItemLabel"},
    {is<ge::MenuItemImage>, "ge.MenuItemImage"},
    {is<ge::MenuItemToggle>, "ge.MenuItemToggle"},
    {is<ge::MenuItemSprite>, "ge.MenuItemSprite"},
    {is<ge::MenuItem>, "ge.MenuItem"},
    {is<ge::Layer>, "ge.Layer"},
    {is<ge::__String>, "ge.String"},
    {is<ge::ParticleSystemQuad>, "ge.ParticleSystemQuad"},
};

} // namespace

BuilderProxy* BuilderProxy::create()
{
    auto* proxy = new (std::nothrow) BuilderProxy();
    if (!proxy)
        return nullptr;
    if (!proxy->init()) {
        delete proxy;
        return nullptr;
    }
    // The proxy goes to the autorelease pool, so a caller that wants to keep it must retain it.
    proxy->autorelease();
    return proxy;
}

ge::builder::BuilderReader* BuilderProxy::createBuilderReader()
{
    return ge::builder::BuilderReader::create(ge::builder::NodeLoaderLibrary::getInstance());
}

ge::Node* BuilderProxy::readBuilderFromFile(const char* fileName, ge::builder::BuilderReader* reader, bool setOwner)
{
    if (!fileName || !*fileName || !reader)
        return nullptr;
    return reader->load(fileName, setOwner ? this : nullptr);
}

const char* BuilderProxy::getNodeTypeName(ge::Node* node)
{
    if (!node)
        return nullptr;
    for (const TypeName& entry : kTypeNames)
        if (entry.test(node))
            return entry.name;
    return "No Support";
}

// A node that is neither a menu item nor a control, or is null, gets no handler at all.
void BuilderProxy::setCallback(ge::Node* node, int handler, int controlEvents)
{
    using Kind = ge::ScriptHandlerMgr::HandlerType;
    ge::ScriptHandlerMgr* handlers = ge::ScriptHandlerMgr::getInstance();
    if (is<ge::MenuItem>(node)) {
        handlers->registerScriptHandler(node, handler, Kind::MENU_CLICKED);
    } else if (is<ge::extension::Control>(node)) {
        // Looks at bits 0 to 8 and ignores higher ones. A mask of 5 has bits 0 and 2 set, so the
        // same handler is registered for CONTROL_EVENT_BEGIN + 0 and + 2. This needs the enum's
        // control events to be consecutive and in bit order.
        for (int bit = 0; bit <= 8; ++bit)
            if (controlEvents & (1 << bit))
                handlers->registerScriptHandler(node, handler,
                                                static_cast<Kind>(static_cast<int>(Kind::CONTROL_EVENT_BEGIN) + bit));
    }
}
