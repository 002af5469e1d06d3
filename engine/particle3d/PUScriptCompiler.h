#pragma once
// Turns a particle or material script file into a tree of object, property
// and atom nodes for the translators, and keeps every compiled file for the
// rest of the process so a script is read and compiled once.

#include "engine/particle3d/PUScriptParser.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace ge {

class Ref;

enum PUAbstractNodeType {
    ANT_UNKNOWN = 0,
    ANT_ATOM,
    ANT_OBJECT,
    ANT_PROPERTY,
};

class PUAbstractNode;
using PUAbstractNodeList = std::list<PUAbstractNode*>;

class PUAbstractNode {
public:
    explicit PUAbstractNode(PUAbstractNode* parent) : parent(parent) {}
    virtual ~PUAbstractNode() = default;
    PUAbstractNode(const PUAbstractNode&) = delete;
    PUAbstractNode& operator=(const PUAbstractNode&) = delete;

    // A deep copy with the same parent; null when memory runs out.
    virtual PUAbstractNode* clone() const = 0;
    virtual std::string getValue() const = 0;

    std::string file;
    std::uint32_t line = 0;
    int type = ANT_UNKNOWN;
    PUAbstractNode* parent = nullptr;
    // What a translator made of this node; not owned, overwritten by each translation.
    Ref* context = nullptr;
};

class PUObjectAbstractNode : public PUAbstractNode {
public:
    explicit PUObjectAbstractNode(PUAbstractNode* parent);
    ~PUObjectAbstractNode() override;

    PUAbstractNode* clone() const override;
    std::string getValue() const override { return cls; }

    std::map<std::string, std::string> variables;
    std::string name;
    std::string cls;
    std::vector<std::string> bases;
    std::uint32_t id = 0;
    bool abstract = false;
    PUAbstractNodeList children;
    PUAbstractNodeList values;
    PUAbstractNodeList overrides;
};

class PUPropertyAbstractNode : public PUAbstractNode {
public:
    explicit PUPropertyAbstractNode(PUAbstractNode* parent);
    ~PUPropertyAbstractNode() override;

    PUAbstractNode* clone() const override;
    std::string getValue() const override { return name; }

    std::string name;
    std::uint32_t id = 0;
    PUAbstractNodeList values;
};

class PUAtomAbstractNode : public PUAbstractNode {
public:
    explicit PUAtomAbstractNode(PUAbstractNode* parent);

    PUAbstractNode* clone() const override;
    std::string getValue() const override { return value; }

    std::string value;
    std::uint32_t id = 0;
};

class PUScriptCompiler {
public:
    // Scripts above this size are refused unread: every word becomes a token
    // and a node, so text size bounds memory (real scripts are a few KiB).
    static constexpr std::size_t MAX_SCRIPT_BYTES = 1u << 20;

    // The process-wide compiler; tests and tools may make their own.
    static PUScriptCompiler* Instance();

    PUScriptCompiler() = default;
    virtual ~PUScriptCompiler();
    PUScriptCompiler(const PUScriptCompiler&) = delete;
    PUScriptCompiler& operator=(const PUScriptCompiler&) = delete;

    // The compiled nodes of the file (owned by the compiler, valid while it
    // lives), or null when the file yields nothing. isFirstCompile is true
    // when this call read the file, false when the list came from the cache.
    const PUAbstractNodeList* compile(const std::string& file, bool& isFirstCompile);
    // The same for a text already in memory, cached under the given name.
    const PUAbstractNodeList* compileText(const std::string& text, const std::string& file, bool& isFirstCompile);

    // Converts concrete root nodes and caches the result under the file name;
    // false, caching nothing, when there are no nodes.
    bool compile(const PUConcreteNodeList& nodes, const std::string& file);

    // The cached nodes of a file name, or null.
    const PUAbstractNodeList* getCompiledNodes(const std::string& file) const;

private:
    void visit(PUConcreteNode* node);
    void insert(PUAbstractNode* node);

    std::map<std::string, PUAbstractNodeList> _compiledScripts;
    PUAbstractNode* _current = nullptr;
    PUAbstractNodeList* _output = nullptr;
};

// Deletes every node of the list and empties it.
void deletePUAbstractNodes(PUAbstractNodeList& nodes);

} // namespace ge
