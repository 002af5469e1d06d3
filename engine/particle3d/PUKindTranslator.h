#pragma once
// One object translator for every block family whose kinds sit in a registry
// (emitter, affector, observer, event handler, behaviour): the
// block's name picks the kind, the registry makes the object, the family's
// shared keywords come from one table and the rest go to the kind's own
// translator. A family is a configuration of this class, not a copy of it.

#include "engine/particle3d/PUProperty.h"
#include "engine/particle3d/PUTypeRegistry.h"

#include <string>
#include <utility>

namespace ge {

template <class Base>
struct PUKindFamily {
    // What a block of the family is called in a log line ("emitter").
    const char* label = "block";
    const PUTypeRegistry<Base>* registry = nullptr;
    // Keywords every kind of the family takes, tried before the kind's own.
    PUKeywordTable<Base> common;
    // Stores type and name and attaches the new object to what the enclosing
    // block made (null when there is none).
    void (*adopt)(Ref* parent, Base& object, const std::string& type, const std::string& name) = nullptr;
    // Child blocks the whole family takes (dynamic attributes); true when handled.
    bool (*childObject)(PUScriptCompiler* compiler, PUAbstractNode* child, Base& object) = nullptr;
};

template <class Base>
class PUKindTranslator : public PUScriptTranslator {
public:
    explicit PUKindTranslator(PUKindFamily<Base> family) : _family(std::move(family)) {}

    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override
    {
        if (!node || node->type != ANT_OBJECT || !_family.registry)
            return;
        auto* object = static_cast<PUObjectAbstractNode*>(node);
        _object = nullptr;
        const std::string& type = object->name;
        // An unknown kind makes nothing and visits nothing.
        PUScriptTranslator* kind = _family.registry->getTranslator(type);
        if (!kind)
            return;
        Base* made = _family.registry->create(type);
        _object = made;
        if (!made)
            return;
        std::string name;
        if (!object->values.empty())
            getString(object->values.front(), &name);
        if (_family.adopt)
            _family.adopt(object->parent ? object->parent->context : nullptr, *made, type, name);
        object->context = made;

        for (PUAbstractNode* child : object->children) {
            if (child->type == ANT_OBJECT) {
                if ((_family.childObject && _family.childObject(compiler, child, *made)) ||
                    kind->translateChildObject(compiler, child))
                    continue;
                processNode(compiler, child);
            } else if (child->type == ANT_PROPERTY) {
                auto* property = static_cast<PUPropertyAbstractNode*>(child);
                const PUKeywordResult result = applyPUKeyword(_family.common, compiler, property, *made);
                if (result != PUKeywordResult::Unknown || kind->translateChildProperty(compiler, child))
                    continue;
                // A value refused is the script's choice of form; a name nobody knows is a slip.
                if (!kind->knowsProperty(child))
                    puSayUnknownProperty(placeOf(property), puObjectName(_family.label, type), property->name);
                reportUnexpectedProperty(compiler, child);
            } else {
                reportUnexpectedNode(compiler, child);
            }
        }
    }

    // The object the last block made, or null (not retained: the enclosing object holds it).
    Base* getObject() const { return _object; }

private:
    PUKindFamily<Base> _family;
    Base* _object = nullptr;
};

} // namespace ge
