#pragma once
// Arranges script tokens into a tree of concrete nodes that mirrors the brace
// structure, and recognises the "import" and "set" directives.

#include "engine/particle3d/PUScriptLexer.h"

#include <list>
#include <string>

namespace ge {

enum PUConcreteNodeType {
    CNT_VARIABLE = 0,
    CNT_VARIABLE_ASSIGN,
    CNT_WORD,
    CNT_IMPORT,
    CNT_QUOTE,
    CNT_LBRACE,
    CNT_RBRACE,
    CNT_COLON,
};

struct PUConcreteNode;
using PUConcreteNodeList = std::list<PUConcreteNode*>;

struct PUConcreteNode {
    PUConcreteNode() = default;
    PUConcreteNode(const PUConcreteNode&) = delete;
    PUConcreteNode& operator=(const PUConcreteNode&) = delete;
    ~PUConcreteNode(); // deletes the children

    std::string token;
    std::string file;
    int line = 0;
    int type = CNT_WORD;
    PUConcreteNodeList children;
    PUConcreteNode* parent = nullptr;
};

// Deletes every node of the list (and their subtrees) and empties it.
void deletePUConcreteNodes(PUConcreteNodeList& nodes);

class PUScriptParser {
public:
    // Blocks nested deeper than this end the parse: the tree is walked
    // recursively later, so its depth is bounded here.
    static constexpr int MAX_NESTING = 64;

    // Appends the root nodes made from the tokens. Malformed directives and
    // block names are logged and parsing goes on; a stray closing brace, a
    // block left open at the end and a top-level word that opens no block
    // are said once per script, with its file and line; false only when the parse
    // had to stop (nesting too deep), the nodes made so far stay in the list.
    bool parse(PUConcreteNodeList& nodes, const PUScriptTokenList& tokens);
};

} // namespace ge
