#pragma once
// Registries of the many kinds behind one block name (emitter, affector,
// observer, event handler, behaviour and renderer types): type name ->
// factory + type translator. The keyword-table translator below serves any
// kind whose keywords are a table; a kind whose object carries its own table
// registers a translator that walks that one instead.

#include "engine/foundation/Ref.h"
#include "engine/particle3d/PUKeywordTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ge {

// The type translator of one kind: applies the kind's property table to the
// object the enclosing block made (found in the property's parent context).
template <class Concrete>
class PUTableTypeTranslator : public PUScriptTranslator {
public:
    // Child blocks of the kind's own (a few kinds take some); true when handled.
    using ChildObjectHook = bool (*)(PUScriptCompiler* compiler, PUAbstractNode* node, Concrete& target);

    explicit PUTableTypeTranslator(PUKeywordTable<Concrete> table, ChildObjectHook childObject = nullptr)
        : _table(std::move(table)), _childObject(childObject)
    {}

    bool translateChildProperty(PUScriptCompiler* compiler, PUAbstractNode* node) override
    {
        Concrete* target = targetOf(node);
        if (!target || node->type != ANT_PROPERTY)
            return false;
        return applyPUKeyword(_table, compiler, static_cast<PUPropertyAbstractNode*>(node), *target) ==
               PUKeywordResult::Applied;
    }

    bool knowsProperty(PUAbstractNode* node) const override
    {
        for (const PUKeywordEntry<Concrete>& entry : _table)
            if (entry.keyword == static_cast<PUPropertyAbstractNode*>(node)->name)
                return true;
        return false;
    }

    bool translateChildObject(PUScriptCompiler* compiler, PUAbstractNode* node) override
    {
        Concrete* target = _childObject ? targetOf(node) : nullptr;
        return target && _childObject(compiler, node, *target);
    }

    const PUKeywordTable<Concrete>& table() const { return _table; }

private:
    static Concrete* targetOf(PUAbstractNode* node)
    {
        return node && node->parent ? dynamic_cast<Concrete*>(node->parent->context) : nullptr;
    }

    PUKeywordTable<Concrete> _table;
    ChildObjectHook _childObject;
};

template <class Base>
class PUTypeRegistry {
public:
    // Makes a new, autoreleased object of the kind.
    using Factory = Base* (*)();

    // Registers a kind with its type translator. A null factory gives a kind
    // that has a translator but makes no objects (a shared base's keywords).
    // A name registered twice keeps its first entry.
    void add(std::string type, Factory create, std::unique_ptr<PUScriptTranslator> translator)
    {
        if (find(type))
            return;
        _entries.push_back(Entry{std::move(type), create, std::move(translator)});
    }

    // Registers a kind whose keywords are a table over its class.
    template <class Concrete>
    void add(std::string type, Factory create, PUKeywordTable<Concrete> properties,
             typename PUTableTypeTranslator<Concrete>::ChildObjectHook childObject = nullptr)
    {
        add(std::move(type), create,
            std::make_unique<PUTableTypeTranslator<Concrete>>(std::move(properties), childObject));
    }

    // The kind's translator, or null for a name outside the registry (exact, case-sensitive).
    PUScriptTranslator* getTranslator(const std::string& type) const
    {
        const Entry* entry = find(type);
        return entry ? entry->translator.get() : nullptr;
    }

    // A new object of the kind, or null for names without a factory.
    Base* create(const std::string& type) const
    {
        const Entry* entry = find(type);
        return entry && entry->create ? entry->create() : nullptr;
    }

    std::vector<std::string> types() const
    {
        std::vector<std::string> names;
        for (const Entry& entry : _entries)
            names.push_back(entry.type);
        return names;
    }

private:
    struct Entry {
        std::string type;
        Factory create;
        std::unique_ptr<PUScriptTranslator> translator;
    };

    const Entry* find(const std::string& type) const
    {
        for (const Entry& entry : _entries)
            if (entry.type == type)
                return &entry;
        return nullptr;
    }

    std::vector<Entry> _entries;
};

} // namespace ge
