#pragma once
// The registries of observer and event handler kinds (type word -> factory +
// keyword table), and the two block translators: each is the one kind
// translator configured for its family.
#include <string>

#include "engine/particle3d/PUKindTranslator.h"
#include "engine/particle3d/PUObserver.h"

namespace ge {

class PUObserverManager {
public:
    static PUObserverManager* Instance();

    // The kind's type translator, or null for a word outside the registry.
    PUScriptTranslator* getTranslator(const std::string& type) const { return _registry.getTranslator(type); }
    // A new, autoreleased observer of the kind, or null.
    PUObserver* createObserver(const std::string& type) const { return _registry.create(type); }
    const PUTypeRegistry<PUObserver>& registry() const { return _registry; }

private:
    PUObserverManager();
    PUTypeRegistry<PUObserver> _registry;
};

class PUEventHandlerManager {
public:
    static PUEventHandlerManager* Instance();

    PUScriptTranslator* getTranslator(const std::string& type) const { return _registry.getTranslator(type); }
    PUEventHandler* createEventHandler(const std::string& type) const { return _registry.create(type); }
    const PUTypeRegistry<PUEventHandler>& registry() const { return _registry; }

private:
    PUEventHandlerManager();
    PUTypeRegistry<PUEventHandler> _registry;
};

// "observer" blocks: the kind from the block name, the observer's name from
// its first value, added to the technique being built.
class PUObserverTranslator : public PUKindTranslator<PUObserver> {
public:
    PUObserverTranslator();
};

// "handler" blocks inside an observer (or an alias).
class PUEventHandlerTranslator : public PUKindTranslator<PUEventHandler> {
public:
    PUEventHandlerTranslator();
};

} // namespace ge
