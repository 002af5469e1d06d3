/*
 * Builds the tree in one pass over the tokens, switching between two states: Ready waits for a
 * statement or a closing brace, Object collects what follows a statement's first word. The parent
 * cursor names the node that takes the next child, and null stands for the root list. A block's
 * word holds its names, its opening brace and its closing brace as children, while the statements
 * inside hang under the opening brace. A last look over tokens and roots reports what does not
 * read as a script.
 */
#include "engine/particle3d/PUScriptParser.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <new>
#include <vector>

namespace ge {

namespace {
// The text between a quoted lexeme's first and last characters.
std::string strip(const std::string& lexeme)
{
    return lexeme.size() < 2 ? std::string() : lexeme.substr(1, lexeme.size() - 2);
}

bool isWordOrQuote(const PUScriptToken* token)
{
    return token->type == TID_WORD || token->type == TID_QUOTE;
}

PUConcreteNode* up(PUConcreteNode* node)
{
    return node ? node->parent : nullptr;
}

int depthOf(const PUConcreteNode* node)
{
    int depth = 0;
    for (; node; node = node->parent)
        ++depth;
    return depth;
}

void attach(PUConcreteNode* node, PUConcreteNode* parent, PUConcreteNodeList& roots)
{
    node->parent = parent;
    (parent ? parent->children : roots).push_back(node);
}

// Gives null when the node cannot be allocated; otherwise the caller owns it until it is attached
// or adopted.
PUConcreteNode* makeNode(int type, const std::string& text, const PUScriptToken* token)
{
    auto* node = new (std::nothrow) PUConcreteNode;
    if (!node)
        return nullptr;
    node->type = type;
    node->token = text;
    node->file = token->file;
    node->line = token->line;
    return node;
}

// A directive's value: a word stays as lexed, anything else is taken as a quote.
PUConcreteNode* makeValue(const PUScriptToken* token)
{
    return token->type == TID_WORD ? makeNode(CNT_WORD, token->lexeme, token)
                                   : makeNode(CNT_QUOTE, strip(token->lexeme), token);
}

void adopt(PUConcreteNode* parent, PUConcreteNode* child)
{
    if (!child)
        return;
    child->parent = parent;
    parent->children.push_back(child);
}

// Where "file:line" of a token or node puts it.
template <class At>
std::string where(const At& at)
{
    return at.file + ":" + std::to_string(at.line);
}

// A word as a line quotes it: a long one (a file that is no text) cut to
// its first 40 bytes, at the start of a character.
std::string quoted(const std::string& word)
{
    constexpr std::size_t kMost = 40;
    if (word.size() <= kMost)
        return word;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a first
    // byte. With a three-byte character at bytes 39 to 41, byte 40 is a continuation and the cut
    // falls to 39, which leaves the whole character out.
    std::size_t end = kMost;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
        --end;
    return word.substr(0, end) + "...";
}

// Says, once per script and kind, what keeps the text from reading as a
// script: a closing brace with no block to close, a block still open at the
// end, a word at the top that opens no block (text that is no script). The
// tree is built as it would be without these lines.
void sayWhatDoesNotParse(const PUConcreteNodeList& roots, const PUScriptTokenList& tokens)
{
    if (tokens.empty())
        return;
    const std::string& file = tokens.front()->file;
    // Opening braces not yet closed, outermost first. A closing brace takes off the last one, so
    // after the loop the front is the outermost block still open.
    std::vector<const PUScriptToken*> open;
    bool straySaid = false;
    for (const PUScriptToken* token : tokens) {
        if (token->type == TID_LBRACE) {
            open.push_back(token);
        } else if (token->type == TID_RBRACE && !open.empty()) {
            open.pop_back();
        } else if (token->type == TID_RBRACE && !straySaid) {
            straySaid = true;
            logOnceFor("particle script stray brace " + file,
                       "Particle script %s: a closing brace with no block open; it is left out (each } closes "
                       "the block its { opened)",
                       where(*token).c_str());
        }
    }
    if (!open.empty())
        logOnceFor("particle script open block " + file,
                   "Particle script %s: the block opened here is not closed by the end of the file; what it holds "
                   "is left out (close it with })",
                   where(*open.front()).c_str());
    for (const PUConcreteNode* root : roots) {
        if (root->type != CNT_WORD)
            continue;
        // The opening brace is a direct child of the block's first word, so searching one level is
        // enough.
        const bool opensBlock = std::any_of(root->children.begin(), root->children.end(),
                                            [](const PUConcreteNode* child) { return child->type == CNT_LBRACE; });
        if (!opensBlock) {
            logOnceFor("particle script no block " + file,
                       "Particle script %s: '%s' opens no block, and a script is made of blocks (system name { "
                       "technique { ... } }); it is left out",
                       where(*root).c_str(), quoted(root->token).c_str());
            break;
        }
    }
}
} // namespace

// One delete frees a whole subtree. The node is not taken out of its parent's list, so delete a
// single node only while it is unattached.
PUConcreteNode::~PUConcreteNode()
{
    deletePUConcreteNodes(children);
}

void deletePUConcreteNodes(PUConcreteNodeList& nodes)
{
    for (PUConcreteNode* node : nodes)
        delete node;
    nodes.clear();
}

bool PUScriptParser::parse(PUConcreteNodeList& nodes, const PUScriptTokenList& tokens)
{
    enum class State {
        Ready,
        Object
    };
    State state = State::Ready;
    PUConcreteNode* parent = nullptr;
    const std::size_t count = tokens.size();
    std::size_t i = 0;

    while (i < count) {
        const PUScriptToken* token = tokens[i];
        if (state == State::Ready) {
            // Directives are recognised only where a statement may start; later in a statement,
            // import and set are ordinary words.
            if (token->type == TID_WORD && token->lexeme == "import") {
                PUConcreteNode* node = makeNode(CNT_IMPORT, "import", token);
                if (!node)
                    return false;
                const int line = node->line;
                // A directive cut short by the end of the text is dropped.
                if (i + 1 >= count) {
                    log("Except,expected import target at line :%d,ScriptParser::parse", line);
                    // The node is not attached yet, so deleting it leaves no pointer behind in the
                    // tree.
                    delete node;
                    break;
                }
                // A token of the wrong type is logged but still used as the value, and the
                // directive still takes up four tokens.
                if (!isWordOrQuote(tokens[i + 1]))
                    log("Except,expected import target at line :%d,ScriptParser::parse", line);
                adopt(node, makeValue(tokens[i + 1]));
                // tokens[i + 2] is the word "from", skipped unread.
                if (i + 3 >= count) {
                    log("expected import source at line :%d,ScriptParser::parse", line);
                    delete node;
                    break;
                }
                if (!isWordOrQuote(tokens[i + 3]))
                    log("expected import source at line :%d,ScriptParser::parse", line);
                adopt(node, makeValue(tokens[i + 3]));
                attach(node, parent, nodes);
                i += 4;
                continue;
            }
            if (token->type == TID_WORD && token->lexeme == "set") {
                PUConcreteNode* node = makeNode(CNT_VARIABLE_ASSIGN, "set", token);
                if (!node)
                    return false;
                if (i + 1 >= count) {
                    log("Exception");
                    delete node;
                    break;
                }
                if (tokens[i + 1]->type != TID_VARIABLE)
                    log("Exception");
                // Made as a variable node even if the check above logged another token type: the
                // first child stands for the name, the second for the value.
                adopt(node, makeNode(CNT_VARIABLE, tokens[i + 1]->lexeme, tokens[i + 1]));
                if (i + 2 >= count || !isWordOrQuote(tokens[i + 2]))
                    log("expected variable value at line %d ScriptParser::parse", node->line);
                if (i + 2 >= count) {
                    delete node;
                    break;
                }
                adopt(node, makeValue(tokens[i + 2]));
                attach(node, parent, nodes);
                i += 3;
                continue;
            }
            if (token->type == TID_WORD) {
                // Each open block adds two levels, its word and its opening brace, so depth 128
                // means 64 open blocks, and the next word inside them stops the parse.
                if (depthOf(parent) >= 2 * MAX_NESTING) {
                    log("nesting deeper than %d blocks at line %d, ScriptParser::parse", MAX_NESTING, token->line);
                    return false;
                }
                PUConcreteNode* node = makeNode(CNT_WORD, token->lexeme, token);
                if (!node)
                    return false;
                attach(node, parent, nodes);
                parent = node;
                state = State::Object;
            } else if (token->type == TID_RBRACE) {
                // In Ready the parent is the open block's brace, so one step up reaches the
                // block's word, which takes the closing brace beside the opening one. The second
                // step, after attaching, returns to the enclosing block. At the top level the
                // parent stays null and the brace becomes a root.
                parent = up(parent);
                PUConcreteNode* node = makeNode(CNT_RBRACE, "}", token);
                if (!node)
                    return false;
                attach(node, parent, nodes);
                parent = up(parent);
            }
            ++i;
            continue;
        }

        switch (token->type) {
        case TID_LBRACE: {
            PUConcreteNode* node = makeNode(CNT_LBRACE, "{", token);
            if (!node)
                return false;
            attach(node, parent, nodes);
            parent = node;
            state = State::Ready;
            break;
        }
        case TID_RBRACE: {
            // The last statement of a block may end at the brace without a newline. In "a { b 1 }"
            // the parent is b here: one step reaches the opening brace, the next reaches a, which
            // takes the closing brace.
            parent = up(parent);
            if (parent && parent->type == CNT_LBRACE && parent->parent)
                parent = parent->parent;
            PUConcreteNode* node = makeNode(CNT_RBRACE, "}", token);
            if (!node)
                return false;
            attach(node, parent, nodes);
            parent = up(parent);
            state = State::Ready;
            break;
        }
        case TID_COLON: {
            PUConcreteNode* node = makeNode(CNT_COLON, ":", token);
            if (!node)
                return false;
            std::size_t next = i + 1;
            // The names may start on a line below the colon; without this skip the newline would
            // end the list before it began.
            while (next < count && tokens[next]->type == TID_NEWLINE)
                ++next;
            if (next >= count || !isWordOrQuote(tokens[next]))
                log("expected object identifier at line %d ScriptParser::parse", node->line);
            while (next < count && isWordOrQuote(tokens[next])) {
                const PUScriptToken* base = tokens[next];
                adopt(node, makeNode(base->type == TID_WORD ? CNT_WORD : CNT_QUOTE, base->lexeme, base));
                ++next;
            }
            attach(node, parent, nodes);
            // next is already the first token after the names, so the increment at the loop's end
            // is bypassed. The state stays Object, and a brace that follows still attaches to the
            // block's word.
            i = next;
            continue;
        }
        case TID_VARIABLE:
        case TID_WORD: {
            PUConcreteNode* node =
                makeNode(token->type == TID_VARIABLE ? CNT_VARIABLE : CNT_WORD, token->lexeme, token);
            if (!node)
                return false;
            attach(node, parent, nodes);
            break;
        }
        case TID_QUOTE: {
            PUConcreteNode* node = makeNode(CNT_QUOTE, strip(token->lexeme), token);
            if (!node)
                return false;
            attach(node, parent, nodes);
            break;
        }
        case TID_NEWLINE: {
            std::size_t next = i + 1;
            // Looks past blank lines without consuming them. If a brace follows, the remaining
            // newlines come through here again with the statement still open; if not, Ready skips
            // them.
            while (next < count && tokens[next]->type == TID_NEWLINE)
                ++next;
            // A block's brace may stand on the next line.
            if (next >= count || tokens[next]->type != TID_LBRACE) {
                parent = up(parent);
                state = State::Ready;
            }
            break;
        }
        default: break;
        }
        ++i;
    }
    // Also reached after a directive cut short by the end of the text, but not after the early
    // returns above.
    sayWhatDoesNotParse(nodes, tokens);
    return true;
}

} // namespace ge
