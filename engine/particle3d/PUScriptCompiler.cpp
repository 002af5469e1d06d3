/*
 * Compiles script text into cached trees of abstract nodes. The text is lexed into tokens, parsed
 * into concrete nodes and then converted by a recursive walk, in which _current is the node being
 * filled and _output the root list of the running conversion. The temporary tokens and concrete
 * nodes are freed before the result is returned. Parents own their children, and the compiler owns
 * the root lists until it is destroyed, so callers must not delete what they receive.
 */
#include "engine/particle3d/PUScriptCompiler.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <iterator>
#include <mutex>
#include <new>

namespace ge {

void deletePUAbstractNodes(PUAbstractNodeList& nodes)
{
    for (PUAbstractNode* node : nodes)
        delete node;
    nodes.clear();
}

namespace {
// Clones every node of a list into another, under a new parent.
void cloneInto(const PUAbstractNodeList& from, PUAbstractNodeList& to, PUAbstractNode* parent)
{
    for (const PUAbstractNode* node : from) {
        PUAbstractNode* copy = node->clone();
        if (!copy)
            continue;
        // clone() keeps the original's parent, so the copy is pointed at its new owner here;
        // otherwise walking up from it would lead back into the source tree.
        copy->parent = parent;
        to.push_back(copy);
    }
}

// Parent and context are left out: the constructor sets the parent, and only the object clone
// carries the context over.
void copyBase(const PUAbstractNode& from, PUAbstractNode& to)
{
    to.file = from.file;
    to.line = from.line;
    to.type = from.type;
}
} // namespace

PUObjectAbstractNode::PUObjectAbstractNode(PUAbstractNode* parent) : PUAbstractNode(parent)
{
    type = ANT_OBJECT;
}

PUObjectAbstractNode::~PUObjectAbstractNode()
{
    deletePUAbstractNodes(children);
    deletePUAbstractNodes(values);
    deletePUAbstractNodes(overrides);
}

PUAbstractNode* PUObjectAbstractNode::clone() const
{
    auto* node = new (std::nothrow) PUObjectAbstractNode(parent);
    if (!node)
        return nullptr;
    copyBase(*this, *node);
    node->name = name;
    node->cls = cls;
    node->id = id;
    node->abstract = abstract;
    node->context = context;
    node->variables = variables;
    cloneInto(children, node->children, node);
    cloneInto(values, node->values, node);
    return node;
}

PUPropertyAbstractNode::PUPropertyAbstractNode(PUAbstractNode* parent) : PUAbstractNode(parent)
{
    type = ANT_PROPERTY;
}

PUPropertyAbstractNode::~PUPropertyAbstractNode()
{
    deletePUAbstractNodes(values);
}

PUAbstractNode* PUPropertyAbstractNode::clone() const
{
    auto* node = new (std::nothrow) PUPropertyAbstractNode(parent);
    if (!node)
        return nullptr;
    copyBase(*this, *node);
    node->name = name;
    node->id = id;
    cloneInto(values, node->values, node);
    return node;
}

PUAtomAbstractNode::PUAtomAbstractNode(PUAbstractNode* parent) : PUAbstractNode(parent)
{
    type = ANT_ATOM;
}

PUAbstractNode* PUAtomAbstractNode::clone() const
{
    auto* node = new (std::nothrow) PUAtomAbstractNode(parent);
    if (!node)
        return nullptr;
    copyBase(*this, *node);
    node->value = value;
    node->id = id;
    return node;
}

PUScriptCompiler* PUScriptCompiler::Instance()
{
    static PUScriptCompiler compiler;
    return &compiler;
}

PUScriptCompiler::~PUScriptCompiler()
{
    // Lists returned by compile() and getCompiledNodes() point into this map, so they end with the
    // compiler.
    for (auto& entry : _compiledScripts)
        deletePUAbstractNodes(entry.second);
}

const PUAbstractNodeList* PUScriptCompiler::getCompiledNodes(const std::string& file) const
{
    auto found = _compiledScripts.find(file);
    return found == _compiledScripts.end() ? nullptr : &found->second;
}

const PUAbstractNodeList* PUScriptCompiler::compile(const std::string& file, bool& isFirstCompile)
{
    if (const PUAbstractNodeList* cached = getCompiledNodes(file)) {
        isFirstCompile = false;
        return cached;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::int64_t size = files->getFileSize(file);
    // The limit is cast to signed so that a negative size compares as small instead of wrapping to
    // a huge unsigned number.
    if (size > static_cast<std::int64_t>(MAX_SCRIPT_BYTES)) {
        logOnce("PUScriptCompiler: %s is larger than %zu bytes, not compiled", file.c_str(), MAX_SCRIPT_BYTES);
        isFirstCompile = true;
        return nullptr;
    }
    return compileText(files->getStringFromFile(file), file, isFirstCompile);
}

const PUAbstractNodeList* PUScriptCompiler::compileText(const std::string& text, const std::string& file,
                                                        bool& isFirstCompile)
{
    // Checked here as well as in compile(), because callers can enter with text directly; a name
    // already cached wins and the new text is ignored.
    if (const PUAbstractNodeList* cached = getCompiledNodes(file)) {
        isFirstCompile = false;
        return cached;
    }
    isFirstCompile = true;
    // Texts that did not pass through the file size check are bounded here, before any token is
    // made.
    if (text.size() > MAX_SCRIPT_BYTES) {
        logOnce("PUScriptCompiler: %s is larger than %zu bytes, not compiled", file.c_str(), MAX_SCRIPT_BYTES);
        return nullptr;
    }
    PUScriptTokenList tokens;
    PUConcreteNodeList roots;
    PUScriptLexer().tokenize(text, file, tokens);
    const bool parsed = PUScriptParser().parse(roots, tokens);
    // Conversion runs only after a successful parse, so a script that fails to parse leaves
    // nothing in the cache and is tried again on the next request.
    const bool converted = parsed && compile(roots, file);
    // The abstract nodes hold copies of the strings they need, so the concrete tree can go now.
    deletePUConcreteNodes(roots);
    deletePUScriptTokens(tokens);
    if (!parsed)
        logOnce("PUScriptCompiler: %s is not compiled", file.c_str());
    return converted ? getCompiledNodes(file) : nullptr;
}

bool PUScriptCompiler::compile(const PUConcreteNodeList& nodes, const std::string& file)
{
    if (nodes.empty())
        return false;
    PUAbstractNodeList local;
    // With no current node, insert() sends finished nodes to the root list.
    _current = nullptr;
    _output = &local;
    for (PUConcreteNode* node : nodes)
        visit(node);
    _output = nullptr;
    // A list already handed out stays valid: the first one cached keeps the name.
    auto inserted = _compiledScripts.try_emplace(file, std::move(local));
    // try_emplace does not move from its argument when the key exists, so local still holds the
    // duplicate nodes and they must be deleted here.
    if (!inserted.second)
        deletePUAbstractNodes(local);
    return true;
}

void PUScriptCompiler::insert(PUAbstractNode* node)
{
    // Only objects and properties ever become _current, which is why the last branch can cast to
    // an object without checking.
    if (!_current)
        _output->push_back(node);
    else if (_current->type == ANT_PROPERTY)
        static_cast<PUPropertyAbstractNode*>(_current)->values.push_back(node);
    else
        static_cast<PUObjectAbstractNode*>(_current)->children.push_back(node);
}

void PUScriptCompiler::visit(PUConcreteNode* node)
{
    PUAbstractNode* made = nullptr;
    const PUConcreteNodeList& children = node->children;

    // The shape of the concrete node decides the result: no children make an atom, a closing pair
    // of brace nodes makes an object, and anything else makes a property. A node "velocity" with
    // the single child "10" becomes a property holding one atom.
    if (children.empty()) {
        auto* atom = new (std::nothrow) PUAtomAbstractNode(_current);
        if (!atom)
            return;
        atom->file = node->file;
        atom->line = static_cast<std::uint32_t>(node->line);
        atom->value = node->token;
        made = atom;
    } else if (children.size() >= 2 && children.back()->type == CNT_RBRACE &&
               (*std::prev(children.end(), 2))->type == CNT_LBRACE) {
        auto* object = new (std::nothrow) PUObjectAbstractNode(_current);
        if (!object)
            return;
        object->file = node->file;
        object->line = static_cast<std::uint32_t>(node->line);
        // A node "emitter" with children Point, Dust and the two braces gets class "emitter", name
        // "Point" and one value, "Dust".
        object->cls = node->token;
        // The class keyword, then the children: an unquoted word names the block,
        // the rest up to the brace are its values.
        auto element = children.begin();
        if ((*element)->type == CNT_WORD) {
            object->name = (*element)->token;
            ++element;
        }
        for (; element != children.end() && (*element)->type != CNT_LBRACE; ++element) {
            auto* atom = new (std::nothrow) PUAtomAbstractNode(object);
            if (!atom)
                continue;
            atom->file = (*element)->file;
            atom->line = static_cast<std::uint32_t>((*element)->line);
            atom->value = (*element)->token;
            object->values.push_back(atom);
        }
        // The contents of the block hang under the opening brace node, not beside it.
        PUConcreteNode* body = *std::prev(children.end(), 2);
        _current = object;
        for (PUConcreteNode* child : body->children)
            visit(child);
        // The parent was _current when the object was made, so this restores the outer level. It
        // must happen before insert(), or the object would be added to its own children.
        _current = object->parent;
        made = object;
    } else {
        auto* property = new (std::nothrow) PUPropertyAbstractNode(_current);
        if (!property)
            return;
        property->file = node->file;
        property->line = static_cast<std::uint32_t>(node->line);
        property->name = node->token;
        _current = property;
        for (PUConcreteNode* child : children)
            visit(child);
        _current = property->parent;
        made = property;
    }
    insert(made);
}

} // namespace ge
