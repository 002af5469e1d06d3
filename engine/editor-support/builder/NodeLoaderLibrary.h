#pragma once

#include "engine/foundation/Ref.h"

#include <map>
#include <string>

namespace ge::builder {

class NodeLoader;

// Finds the loader of a node record by its class name.
class NodeLoaderLibrary : public Ref {
public:
    // The process-wide library with the built-in loaders.
    static NodeLoaderLibrary* getInstance();
    // An autoreleased, empty library.
    static NodeLoaderLibrary* create();
    ~NodeLoaderLibrary() override;

    void registerBuiltinLoaders();
    // A name already registered keeps its earlier loader.
    void addLoader(const std::string& className, NodeLoader* loader);
    NodeLoader* findLoader(const std::string& className) const;
    void clearLoaders(bool release = true);

private:
    NodeLoaderLibrary() = default;
    std::map<std::string, NodeLoader*> _loaders; // retained
};

} // namespace ge::builder
