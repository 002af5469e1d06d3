/*
 * Keeps a map from the class names found in node records to the loaders that build them, holding
 * one reference on each loader it stores. The shared instance fills itself with the built-in set
 * on first use, while a library from create stays empty until registerBuiltinLoaders or addLoader
 * is called. findLoader hands out a borrowed pointer, which lasts only as long as the library or
 * some other owner keeps its reference.
 */
#include "engine/editor-support/builder/NodeLoaderLibrary.h"

#include "engine/editor-support/builder/BuiltinLoaders.h"

#include <new>

namespace ge::builder {

NodeLoaderLibrary* NodeLoaderLibrary::getInstance()
{
    // The initialiser runs once, on the first call. The library is not autoreleased, so the
    // creation reference keeps it alive between calls.
    static NodeLoaderLibrary* instance = [] {
        auto* library = new (std::nothrow) NodeLoaderLibrary();
        if (library)
            library->registerBuiltinLoaders();
        return library;
    }();
    return instance;
}

NodeLoaderLibrary* NodeLoaderLibrary::create()
{
    auto* library = new (std::nothrow) NodeLoaderLibrary();
    if (library)
        library->autorelease();
    return library;
}

NodeLoaderLibrary::~NodeLoaderLibrary()
{
    clearLoaders(true);
}

void NodeLoaderLibrary::registerBuiltinLoaders()
{
    addLoader("GENode", NodeLoader::create());
    addLoader("GELayer", LayerLoader::create());
    addLoader("GELayerColor", LayerColorLoader::create());
    addLoader("GELayerGradient", LayerGradientLoader::create());
    addLoader("GESprite", SpriteLoader::create());
    addLoader("GELabelBMFont", LabelBMFontLoader::create());
    addLoader("GELabelTTF", LabelTTFLoader::create());
    addLoader("GEScale9Sprite", Scale9SpriteLoader::create());
    addLoader("GEScrollView", ScrollViewLoader::create());
    addLoader("BuilderFile", BuilderFileLoader::create());
    addLoader("GEMenu", MenuLoader::create());
    addLoader("GEMenuItemImage", MenuItemImageLoader::create());
    addLoader("GEControlButton", ControlButtonLoader::create());
    addLoader("GEParticleSystemQuad", ParticleSystemQuadLoader::create());
}

void NodeLoaderLibrary::addLoader(const std::string& className, NodeLoader* loader)
{
    // The first registration wins: a custom "GESprite" loader added before registerBuiltinLoaders
    // stays, and the built-in one is not retained.
    if (!loader || _loaders.count(className))
        return;
    loader->retain();
    _loaders.emplace(className, loader);
}

NodeLoader* NodeLoaderLibrary::findLoader(const std::string& className) const
{
    auto it = _loaders.find(className);
    return it == _loaders.end() ? nullptr : it->second;
}

void NodeLoaderLibrary::clearLoaders(bool release)
{
    // Passing false empties the map but leaves the references taken in addLoader outstanding.
    if (release)
        for (auto& entry : _loaders)
            entry.second->release();
    _loaders.clear();
}

} // namespace ge::builder
