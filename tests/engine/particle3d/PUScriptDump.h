#pragma once
// Short text forms of tokens and script trees, so a table of cases can state
// the whole expected result in one string.
#include "engine/particle3d/PUScriptCompiler.h"

#include <string>

namespace pu_dump {

// "WORD:a@1 NL@1 LBRACE@2" ...: kind, lexeme for words, quotes and variables, line.
inline std::string tokens(const ge::PUScriptTokenList& list)
{
    static const char* kinds[] = {"{", "}", ":", "VAR", "WORD", "QUOTE", "NL"};
    std::string out;
    for (const ge::PUScriptToken* token : list) {
        if (!out.empty())
            out += ' ';
        out += kinds[token->type];
        if (token->type == ge::TID_WORD || token->type == ge::TID_QUOTE || token->type == ge::TID_VARIABLE)
            out += ":" + token->lexeme;
        out += "@" + std::to_string(token->line);
    }
    return out;
}

// A node's token, then its children in brackets; quotes show as q<...>.
inline std::string concrete(const ge::PUConcreteNode* node)
{
    std::string out = node->type == ge::CNT_QUOTE ? "q<" + node->token + ">" : node->token;
    if (!node->children.empty()) {
        out += "(";
        bool first = true;
        for (const ge::PUConcreteNode* child : node->children) {
            if (!first)
                out += ' ';
            first = false;
            out += concrete(child);
        }
        out += ")";
    }
    return out;
}

inline std::string concrete(const ge::PUConcreteNodeList& nodes)
{
    std::string out;
    for (const ge::PUConcreteNode* node : nodes)
        out += (out.empty() ? "" : " | ") + concrete(node);
    return out;
}

// Objects as cls[name]<values>{children}, properties as name(values), atoms as their text.
inline std::string abstract(const ge::PUAbstractNode* node)
{
    auto list = [](const ge::PUAbstractNodeList& nodes, const char* separator) {
        std::string out;
        for (const ge::PUAbstractNode* child : nodes)
            out += (out.empty() ? "" : separator) + abstract(child);
        return out;
    };
    switch (node->type) {
    case ge::ANT_OBJECT: {
        auto* object = static_cast<const ge::PUObjectAbstractNode*>(node);
        return object->cls + "[" + object->name + "]<" + list(object->values, " ") + ">{" +
               list(object->children, "; ") + "}";
    }
    case ge::ANT_PROPERTY: {
        auto* property = static_cast<const ge::PUPropertyAbstractNode*>(node);
        return property->name + "(" + list(property->values, " ") + ")";
    }
    default: return node->getValue();
    }
}

inline std::string abstract(const ge::PUAbstractNodeList* nodes)
{
    if (!nodes)
        return "null";
    std::string out;
    for (const ge::PUAbstractNode* node : *nodes)
        out += (out.empty() ? "" : " | ") + abstract(node);
    return out;
}

} // namespace pu_dump
