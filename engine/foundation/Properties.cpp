/*
 * Reads the properties text into a tree in one recursive pass: each constructor parses its own
 * block through a read position shared by the whole parse, and hands back to its parent once past
 * the closing line. After the tree is complete, inheritance swaps a derived namespace's content
 * for copies of its parent's and merges the namespace's own entries back on top. A "#" path in the
 * url then picks one namespace, which is cloned out so that the rest can be freed. Later lookups
 * find text by name, resolve "${...}" by climbing the parent links, and convert the text to a type
 * only when asked.
 */
#include "engine/foundation/Properties.h"

#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace ge {

namespace {

// Cursor value for "on no entry". It serves both before the first entry and after the last, so the
// next advance starts again at entry 0.
constexpr std::size_t kPastEnd = static_cast<std::size_t>(-1);
// A line longer than this is split: the rest is read as a line of its own.
constexpr std::size_t kMaxLine = 2047;
constexpr std::size_t kMaxVariableName = 255;
// Inheritance nested deeper than this is taken to be runaway and stopped.
constexpr int kMaxInheritanceDepth = 64;
// Namespaces nested deeper than this end the parse: each level is a level of
// recursion here, in the copies and in the lookups.
constexpr int kMaxNestingDepth = 128;
// The work inheritance may do per byte of text, on top of a floor. Work is
// the bytes it copies (namespaces and properties with their text) plus one
// for each namespace or property it looks at. Legitimate files do far less;
// namespaces that inherit copies of one another (in chains or fans) could
// otherwise grow without bound.
constexpr std::size_t kInheritanceWorkPerByte = 256;
// 32 MiB, or 33554432. A text of 1000 bytes therefore gets 33554432 + 256 * 1000 = 33810432 units
// of work.
constexpr std::size_t kInheritanceWorkFloor = 32u << 20;

bool isWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text of nothing but white space gives an empty string: b reaches e in the first loop, and the
// second then stops at once.
std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isWhite(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isWhite(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// compare cuts the range to the length of s, so a string shorter than the prefix is unequal and
// nothing is read past its end.
bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// "${name}" gives name.
bool isVariable(const char* str, std::string* name)
{
    // Null counts as length 0 and is no variable. The shortest match is "${a}" with 4 characters,
    // so "${}" is plain text. For "${name}", of length 7, the name is the 7 - 3 = 4 characters
    // from index 2.
    const std::size_t len = str ? std::strlen(str) : 0;
    if (len < 4 || str[0] != '$' || str[1] != '{' || str[len - 1] != '}')
        return false;
    if (name)
        name->assign(str + 2, len - 3);
    return true;
}

// strtok-like: skips leading delimiters, returns the token up to the next
// delimiter, and moves pos past that delimiter.
bool nextToken(const std::string& line, std::size_t& pos, const char* delimiters, std::string* token)
{
    // A token that ran to the end of the line leaves pos at size + 1, so it is brought back into
    // range first. On failure the token keeps its old content.
    pos = std::min(pos, line.size());
    const std::size_t start = line.find_first_not_of(delimiters, pos);
    if (start == std::string::npos) {
        pos = line.size();
        return false;
    }
    std::size_t end = line.find_first_of(delimiters, start);
    if (end == std::string::npos)
        end = line.size();
    *token = line.substr(start, end - start);
    pos = end + 1;
    return true;
}

} // namespace

// One inheritance pass from the root. Namespaces replaced during the pass are
// only detached: a caller further up may still hold one, so they are freed
// when the pass ends.
// Each namespace inherits once per pass; the work of the pass is bounded.
struct Properties::Resolution {
    // The budget is fixed from the text size before any copying, so growth of the tree during the
    // pass cannot raise it.
    explicit Resolution(std::size_t textSize) : budget(kInheritanceWorkFloor + kInheritanceWorkPerByte * textSize) {}
    std::vector<std::string> chain; // ids whose parents are being resolved
    std::vector<Properties*> detached;
    // Keyed by address. Detached namespaces stay allocated until the pass ends, so no new copy can
    // take the address of an entry here and be passed over as already resolved.
    std::unordered_set<const Properties*> resolved;
    std::size_t budget;
    std::size_t work = 0;
    bool exhausted = false;
    // Detached namespaces have been taken out of their holder's list, so the tree's own destructor
    // does not reach them and this is their one deletion.
    ~Resolution()
    {
        for (Properties* p : detached)
            delete p;
    }
    // getNamespace (id) below scope, counting the namespaces looked at.
    Properties* find(const Properties* scope, const std::string& id)
    {
        // Depth first: a match inside an earlier child wins over a later child of the scope
        // itself. The scope is not compared.
        for (Properties* child : scope->_namespaces) {
            ++work;
            if (child->_id == id)
                return child;
            if (Properties* found = find(child, id))
                return found;
        }
        return nullptr;
    }
};

namespace {

std::size_t copiedSize(const Properties::Property& p)
{
    return sizeof(p) + p.name.size() + p.value.size();
}

std::size_t copiedSize(const std::vector<Properties::Property>& properties)
{
    std::size_t size = 0;
    for (const auto& p : properties)
        size += copiedSize(p);
    return size;
}

} // namespace

Properties::Properties() : _propertiesItr(kPastEnd), _namespacesItr(kPastEnd) {}

// Parses the whole block before returning, so the parent finds the shared position past this
// namespace's closing line. The parent must be linked first, because variables set while reading
// look up through it.
Properties::Properties(Data* data, std::int64_t* dataIdx, const std::string& name, const char* id, const char* parentID,
                       Properties* parent)
    : _data(data),
      _dataIdx(dataIdx),
      _namespace(name),
      _id(id ? id : ""),
      _parentID(parentID ? parentID : ""),
      _propertiesItr(kPastEnd),
      _namespacesItr(kPastEnd),
      _parent(parent),
      _depth(parent ? parent->_depth + 1 : 0)
{
    // Moving the shared position to the end makes the read below return at once, and every
    // enclosing level then sees the end of the text too. This namespace stays in the tree, empty.
    if (_depth > kMaxNestingDepth) {
        log("Properties: namespaces nested more than %d deep; the rest of the text is ignored", kMaxNestingDepth);
        *_dataIdx = static_cast<std::int64_t>(_data->getSize());
    }
    readProperties();
    rewind();
}

// A namespace owns its children, so deleting the root frees the tree. The parent link is not
// owned.
Properties::~Properties()
{
    delete _dirPath;
    deleteChildren();
    delete _variables;
}

void Properties::deleteChildren()
{
    for (Properties* child : _namespaces)
        delete child;
    _namespaces.clear();
}

// Text with no bytes still gives a tree, an empty one, rather than null.
Properties* Properties::createNonRefCounted(const std::string& url)
{
    if (url.empty())
        return nullptr;
    std::string fileString = url;
    std::vector<std::string> namespacePath;
    // The last "#" splits the url. "a.material#x/y" gives the file "a.material" and the ids "x"
    // and "y", each sought among the direct children of the one before. An empty segment matches
    // the first child without an id.
    const auto hash = url.rfind('#');
    if (hash != std::string::npos) {
        fileString = url.substr(0, hash);
        const std::string path = url.substr(hash + 1);
        std::size_t start = 0;
        while (true) {
            const auto slash = path.find('/', start);
            namespacePath.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }

    Data data = FileUtils::getInstance()->getDataFromFile(fileString);
    std::int64_t dataIdx = 0;
    auto* properties = new Properties(&data, &dataIdx, "", nullptr, nullptr, nullptr);
    // The data and the position are locals of this function, so nothing may read through them once
    // it returns.
    properties->_data = nullptr;
    properties->_dataIdx = nullptr;
    {
        // The inner block ends the pass here, which frees the detached namespaces before the path
        // is followed through the finished tree.
        Resolution resolution(data.getSize());
        properties->resolveInheritance(nullptr, resolution, 0);
    }

    Properties* p = properties;
    for (const auto& segment : namespacePath) {
        Properties* found = nullptr;
        for (Properties* child : p->_namespaces) {
            if (child->_id == segment) {
                found = child;
                break;
            }
        }
        if (!found) {
            delete properties;
            return nullptr;
        }
        p = found;
    }
    // The chosen namespace is owned by its holder, so the caller gets a copy without a parent,
    // which can be deleted by itself. The copy must be made before the tree goes.
    if (p != properties) {
        p = p->cloneInto(nullptr);
        delete properties;
    }
    p->setDirectoryPath("");
    return p;
}

// --- reading ------------------------------------------------------------------

bool Properties::eof() const
{
    return *_dataIdx >= _data->getSize();
}

int Properties::readChar()
{
    if (eof())
        return EOF;
    return _data->getBytes()[(*_dataIdx)++];
}

// Leaves the newline unread; the next skip of white space takes it. readProperties counts on this
// when it steps back from the end of a line to a brace.
std::string Properties::readLine()
{
    std::string line;
    while (line.size() < kMaxLine && !eof()) {
        const char c = static_cast<char>(_data->getBytes()[*_dataIdx]);
        if (c == '\n')
            break;
        line += c;
        ++*_dataIdx;
    }
    return line;
}

void Properties::skipWhiteSpace()
{
    while (!eof() && isWhite(_data->getBytes()[*_dataIdx]))
        ++*_dataIdx;
}

// Reads entries until the closing line of this namespace or the end of the text. A text that ends
// early closes all open namespaces without an error.
void Properties::readProperties()
{
    bool comment = false;
    while (true) {
        // Also removes indentation and blank lines, so the tests for comment marks below can look
        // at the first character of the line.
        skipWhiteSpace();
        if (eof())
            return;
        const std::string line = readLine();

        if (comment) {
            const std::string trimmed = trim(line);
            if (startsWith(line, "*/") || (trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "*/") == 0))
                comment = false;
            continue;
        }
        if (startsWith(line, "/*")) {
            comment = true;
            continue;
        }
        if (startsWith(line, "//"))
            continue;

        // Tested before the braces: a line holding both "=" and "{" is read as a property.
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // Leading "=" signs are skipped, and the name runs to the next one. "a = b = c" gives
            // the name "a" and the value "b = c"; "=b" has no second "=" and so no name.
            const std::size_t nameStart = line.find_first_not_of('=');
            const std::size_t nameEnd = nameStart == std::string::npos ? std::string::npos : line.find('=', nameStart);
            if (nameEnd == std::string::npos) {
                // Dropping only this line keeps the rest of the block where it belongs.
                log("Properties: line \"%s\" has no name before \"=\"; ignored", line.c_str());
                continue;
            }
            const std::string name = trim(line.substr(nameStart, nameEnd - nameStart));
            // "name =" with nothing after it reads like "name = ": an empty value.
            const std::string value = trim(line.substr(nameEnd + 1));
            std::string variable;
            if (isVariable(name.c_str(), &variable))
                setVariable(variable.substr(0, kMaxVariableName).c_str(), value.c_str());
            else
                _properties.push_back({name, value});
            continue;
        }

        const auto lastNonWhite = std::find_if(line.rbegin(), line.rend(), [](char c) { return !isWhite(c); });
        const auto openBrace = line.find('{');
        const bool hasColon = line.find(':') != std::string::npos;
        const auto closeBrace = line.find('}');

        // For "material lit : base {" the first token is "material", the second, up to the colon,
        // is "lit" once trimmed, and the third, up to the brace, is "base". For "material {" the
        // second finds nothing, and the id is empty.
        std::size_t pos = 0;
        std::string name;
        if (!nextToken(line, pos, " \t\n{", &name) || (name = trim(name)).empty() || name[0] == '}')
            return; // the closing line of this namespace
        std::string value, parentID;
        const bool hasId = nextToken(line, pos, ":{", &value);
        value = hasId ? trim(value) : "";
        if (hasColon && nextToken(line, pos, "{", &parentID))
            parentID = trim(parentID);
        const char* id = hasId ? value.c_str() : nullptr;

        if (openBrace != std::string::npos) {
            // True when the first "}" is also the last character that is not white space, as in "a
            // { }". The reverse iterator is turned into an index: in that line of 5 characters it
            // comes to 4, the place of the brace.
            const bool closesHere = closeBrace != std::string::npos && lastNonWhite != line.rend() &&
                                    static_cast<std::size_t>(line.rend() - lastNonWhite - 1) == closeBrace;
            if (closesHere) {
                // Back to the "}", which the empty child reads as its closing line.
                *_dataIdx -= static_cast<std::int64_t>(line.size() - closeBrace);
                if (*_dataIdx < 0)
                    return;
                _namespaces.push_back(new Properties(_data, _dataIdx, name, id, parentID.c_str(), this));
                if (!eof())
                    ++*_dataIdx;
            } else {
                _namespaces.push_back(new Properties(_data, _dataIdx, name, id, parentID.c_str(), this));
            }
            continue;
        }

        // The "{" may stand at the start of the next line.
        skipWhiteSpace();
        // Reading the brace consumes it, so the child starts inside its block. Any other character
        // belongs to the next line and is given back. A line such as "flag on" then becomes the
        // property "flag" with the value "on".
        const int next = readChar();
        if (next == '{') {
            _namespaces.push_back(new Properties(_data, _dataIdx, name, id, parentID.c_str(), this));
        } else {
            // Give the character back (at the end of the text there is none to give).
            if (next != EOF)
                --*_dataIdx;
            _properties.push_back({name, value});
        }
    }
}

// --- copies and inheritance ------------------------------------------------------

Properties* Properties::cloneInto(Properties* parent, std::size_t* work) const
{
    // The size is added before copying, and the children add theirs to the same counter, so it
    // ends up covering the whole subtree.
    if (work)
        *work += sizeof(Properties) + _namespace.size() + _id.size() + _parentID.size() + copiedSize(_properties);
    auto* copy = new Properties();
    copy->_namespace = _namespace;
    copy->_id = _id;
    copy->_parentID = _parentID;
    copy->_properties = _properties;
    copy->_parent = parent;
    copy->_depth = parent ? parent->_depth + 1 : 0;
    for (const Properties* child : _namespaces)
        copy->_namespaces.push_back(child->cloneInto(copy, work));
    copy->rewind();
    return copy;
}

// With an id, resolves the one namespace found by it; with null, walks all direct children using
// this namespace's cursor. Parents are sought only below this namespace. Both a step to a parent
// and a step into children add one to depth, so the two together count toward the limit.
void Properties::resolveInheritance(const char* id, Resolution& resolution, int depth)
{
    if (depth > kMaxInheritanceDepth) {
        log("Properties: inheritance nested too deeply; stopped");
        return;
    }
    Properties* derived = id ? resolution.find(this, id) : getNextNamespace();
    while (derived && !resolution.exhausted) {
        // Marked before the work starts, so a namespace reached again, as a parent or by the walk,
        // is not merged a second time.
        if (!resolution.resolved.insert(derived).second) {
            derived = id ? nullptr : getNextNamespace();
            continue;
        }
        if (!derived->_parentID.empty()) {
            const std::string parentID = derived->_parentID;
            auto& chain = resolution.chain;
            // With A inheriting from B and B from A, resolving A puts "A" in the chain and goes to
            // B. B's parent is in the chain, so B keeps its own content, and A then inherits from
            // that.
            if (parentID == derived->_id || std::find(chain.begin(), chain.end(), parentID) != chain.end()) {
                log("Properties: inheritance cycle through \"%s\"; not inherited", parentID.c_str());
            } else if (Properties* parent = resolution.find(this, parentID)) {
                chain.push_back(derived->_id);
                const std::string resolvingID = parent->_id;
                // The parent is resolved first, so what is copied below already includes what it
                // inherits itself.
                resolveInheritance(resolvingID.c_str(), resolution, depth + 1);
                chain.pop_back();
                // Checked before this namespace is changed, so it keeps its own content whole. The
                // flag stops the loops of all callers, and namespaces not yet resolved stay
                // without inheritance. One round of copying can still pass the budget before the
                // next check.
                if (resolution.work > resolution.budget) {
                    log("Properties: inheritance does more work than the text can justify; stopped");
                    resolution.exhausted = true;
                    return;
                }

                // Copy the parent first: it may be one of the children about to go.
                std::vector<Property> properties = parent->_properties;
                resolution.work += copiedSize(properties);
                std::vector<Properties*> children;
                for (const Properties* child : parent->_namespaces)
                    children.push_back(child->cloneInto(derived, &resolution.work));
                // Hung below the derived namespace so that its variables stay visible.
                Properties* overrides = derived->cloneInto(derived, &resolution.work);
                // The old children are handed over before the list is cleared, as clearing drops
                // only the pointers. The parent, or a namespace held by a caller, may be among
                // them.
                resolution.detached.insert(resolution.detached.end(), derived->_namespaces.begin(),
                                           derived->_namespaces.end());
                derived->_namespaces.clear();
                derived->_properties = std::move(properties);
                derived->_namespaces = std::move(children);
                derived->rewind();
                // The parent's content is in place by now, so the namespace's own entries win
                // where both have one. With a parent of color=red, size=2 and an own size=3, the
                // result is color=red, size=3.
                derived->mergeWith(overrides, &resolution.work);
                delete overrides;
            }
        }
        // Runs after the merge, so it walks the new children. Those are copies at new addresses
        // that keep their parent ids, and they are resolved here with this namespace as the scope.
        derived->resolveInheritance(nullptr, resolution, depth + 1);
        derived = id ? nullptr : getNextNamespace();
    }
}

// Lays the overrides over this namespace: known names change in place, new ones are appended, and
// child namespaces are matched by keyword and id together. The overrides are only read, and the
// caller still owns them.
void Properties::mergeWith(Properties* overrides, std::size_t* work)
{
    // Each override looks through both lists of properties, and each child
    // through this one's children.
    *work += overrides->_properties.size() * (overrides->_properties.size() + _properties.size()) +
             overrides->_namespaces.size() * _namespaces.size();
    // getString replaces a "${name}" value by the variable's text, so the merged property holds
    // plain text, or an empty value if the variable is not found. A name given twice among the
    // overrides ends with its first value, since lookups return the first.
    for (const auto& p : overrides->_properties)
        setString(p.name.c_str(), overrides->getString(p.name.c_str()));

    for (Properties* overrideChild : overrides->_namespaces) {
        bool merged = false;
        // There is no stop at the first match: several children may share a keyword and an empty
        // id, and the override is merged into each of them.
        for (Properties* child : _namespaces) {
            if (child->_namespace == overrideChild->_namespace && child->_id == overrideChild->_id) {
                child->mergeWith(overrideChild, work);
                merged = true;
            }
        }
        if (!merged)
            _namespaces.push_back(overrideChild->cloneInto(this, work));
    }
}

// --- cursors and lookups --------------------------------------------------------

void Properties::rewind()
{
    _propertiesItr = kPastEnd;
    _namespacesItr = kPastEnd;
}

// Two children give the first, the second, null, and then the first again: reaching the end resets
// the cursor, so a finished loop needs no rewind.
Properties* Properties::getNextNamespace()
{
    _namespacesItr = _namespacesItr == kPastEnd ? 0 : _namespacesItr + 1;
    if (_namespacesItr >= _namespaces.size()) {
        _namespacesItr = kPastEnd;
        return nullptr;
    }
    return _namespaces[_namespacesItr];
}

// The cursor set here is what the getters use for a null name. After the null at the end they have
// no property to read until the next advance.
const char* Properties::getNextProperty()
{
    _propertiesItr = _propertiesItr == kPastEnd ? 0 : _propertiesItr + 1;
    if (_propertiesItr >= _properties.size()) {
        _propertiesItr = kPastEnd;
        return nullptr;
    }
    return _properties[_propertiesItr].name.c_str();
}

// Searches a child's whole subtree before the next child, so a deep match in the first child comes
// before a direct child further on. Pass recurse as false to look at direct children only.
Properties* Properties::getNamespace(const char* id, bool searchNames, bool recurse) const
{
    if (!id)
        return nullptr;
    for (Properties* child : _namespaces) {
        if ((searchNames ? child->_namespace : child->_id) == id)
            return child;
        if (recurse) {
            if (Properties* found = child->getNamespace(id, searchNames, true))
                return found;
        }
    }
    return nullptr;
}

// A null name means the property under the cursor, or null if the cursor is on none. Of several
// properties with the same name, the first is returned.
const Properties::Property* Properties::findProperty(const char* name) const
{
    if (!name)
        return _propertiesItr == kPastEnd ? nullptr : &_properties[_propertiesItr];
    for (const auto& p : _properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

// A null name is false here and does not mean the cursor. A property whose variable is undefined
// exists, although getString gives its default for it.
bool Properties::exists(const char* name) const
{
    return name && findProperty(name);
}

// A variable must be the whole value: "a${b}" is returned as it stands, and a variable whose own
// text is "${c}" is not followed further. The pointer leads into stored text, so it must not be
// kept across changes to the properties or variables.
const char* Properties::getString(const char* name, const char* defaultValue) const
{
    std::string variable;
    if (name && isVariable(name, &variable))
        return getVariable(variable.c_str(), defaultValue);
    const Property* p = findProperty(name);
    if (!p)
        return defaultValue;
    if (isVariable(p->value.c_str(), &variable))
        return getVariable(variable.c_str(), defaultValue);
    return p->value.c_str();
}

// Fails only for a null name with the cursor on no property. An unknown name is appended, and a
// null value is stored as empty text.
bool Properties::setString(const char* name, const char* value)
{
    const char* v = value ? value : "";
    if (!name) {
        if (_propertiesItr == kPastEnd)
            return false;
        _properties[_propertiesItr].value = v;
        return true;
    }
    for (auto& p : _properties) {
        if (p.name == name) {
            p.value = v;
            return true;
        }
    }
    _properties.push_back({name, v});
    return true;
}

Properties::Type Properties::getType(const char* name) const
{
    const char* value = getString(name);
    if (!value)
        return Type::NONE;
    // Commas alone decide here, without a look at what stands between them: "1,2,3" has two and is
    // VECTOR3, and so is "a,b,c". A count not listed is a string.
    const std::size_t commas = std::count(value, value + std::strlen(value), ',');
    if (commas > 0) {
        switch (commas) {
        case 1: return Type::VECTOR2;
        case 2: return Type::VECTOR3;
        case 3: return Type::VECTOR4;
        case 15: return Type::MATRIX;
        default: return Type::STRING;
        }
    }
    // A number is an optional minus, a digit, then digits with at most one dot. "-12.5" and "3."
    // are numbers; ".5", "+1" and "1e3" are strings.
    const char* p = value;
    if (*p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return Type::STRING;
    bool dot = false;
    for (; *p; ++p) {
        if (*p == '.' && !dot)
            dot = true;
        else if (*p < '0' || *p > '9')
            return Type::STRING;
    }
    return Type::NUMBER;
}

// Only the exact text "true" is true; other text is false, and the default applies only when there
// is no value.
bool Properties::getBool(const char* name, bool defaultValue) const
{
    const char* value = getString(name);
    return value ? std::strcmp(value, "true") == 0 : defaultValue;
}

// Reads the number at the front and ignores what follows: "12px" gives 12 and "3.7" gives 3.
// Missing text and text that is no number both give 0, so a caller that must tell them from a real
// 0 needs exists or getType.
int Properties::getInt(const char* name) const
{
    int v = 0;
    const char* value = getString(name);
    return value && std::sscanf(value, "%d", &v) == 1 ? v : 0;
}

float Properties::getFloat(const char* name) const
{
    float v = 0;
    const char* value = getString(name);
    return value && std::sscanf(value, "%f", &v) == 1 ? v : 0.0f;
}

long Properties::getLong(const char* name) const
{
    long v = 0;
    const char* value = getString(name);
    return value && std::sscanf(value, "%ld", &v) == 1 ? v : 0L;
}

// out is written in either case: the 16 numbers in text order, or the identity if fewer can be
// read.
bool Properties::getMat4(const char* name, Mat4* out) const
{
    const char* value = getString(name);
    float m[16];
    if (value &&
        std::sscanf(value, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                    &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) == 16) {
        *out = Mat4(m);
        return true;
    }
    *out = Mat4::IDENTITY;
    return false;
}

// This getter and the ones after it pass on a null from a missing property; the parsers take it as
// a failure and still set out.
bool Properties::getVec2(const char* name, Vec2* out) const
{
    return parseVec2(getString(name), out);
}
bool Properties::getVec3(const char* name, Vec3* out) const
{
    return parseVec3(getString(name), out);
}
bool Properties::getVec4(const char* name, Vec4* out) const
{
    return parseVec4(getString(name), out);
}
bool Properties::getQuaternionFromAxisAngle(const char* name, Quaternion* out) const
{
    return parseAxisAngle(getString(name), out);
}
bool Properties::getColor(const char* name, Vec3* out) const
{
    return parseColor(getString(name), out);
}
bool Properties::getColor(const char* name, Vec4* out) const
{
    return parseColor(getString(name), out);
}

// A space may follow a comma but not precede it: "1, 2" parses and "1 ,2" fails. Numbers beyond
// those asked for are ignored. The numbers go through locals, so a failed parse leaves zeros and
// not a half-read vector.
bool Properties::parseVec2(const char* str, Vec2* out)
{
    float x, y;
    if (str && std::sscanf(str, "%f,%f", &x, &y) == 2) {
        out->set(x, y);
        return true;
    }
    out->set(0.0f, 0.0f);
    return false;
}

bool Properties::parseVec3(const char* str, Vec3* out)
{
    float x, y, z;
    if (str && std::sscanf(str, "%f,%f,%f", &x, &y, &z) == 3) {
        out->set(x, y, z);
        return true;
    }
    out->set(0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseVec4(const char* str, Vec4* out)
{
    float x, y, z, w;
    if (str && std::sscanf(str, "%f,%f,%f,%f", &x, &y, &z, &w) == 4) {
        *out = Vec4(x, y, z, w);
        return true;
    }
    *out = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseAxisAngle(const char* str, Quaternion* out)
{
    float x, y, z, theta;
    if (str && std::sscanf(str, "%f,%f,%f,%f", &x, &y, &z, &theta) == 4) {
        // The text gives the angle in degrees, and the factor is pi / 180: "0,1,0,90" becomes a
        // turn of about 1.5708 radians around y. Failure gives the identity rotation.
        Quaternion::createFromAxisAngle(Vec3(x, y, z), theta * 0.017453292f, out);
        return true;
    }
    *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return false;
}

bool Properties::parseColor(const char* str, Vec3* out)
{
    unsigned int color;
    // The length must be exactly "#" and six digits, so short forms and colors with alpha are
    // refused. "#ff8000" gives 255/255 = 1, 128/255 = about 0.502, and 0.
    if (str && std::strlen(str) == 7 && str[0] == '#' && std::sscanf(str + 1, "%x", &color) == 1) {
        out->set(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f);
        return true;
    }
    out->set(0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseColor(const char* str, Vec4* out)
{
    unsigned int color;
    // Eight digits with alpha last, which moves red up to the top byte: "#ff800080" gives 1, about
    // 0.502, 0 and an alpha of about 0.502. A color without alpha is refused, not taken as opaque.
    if (str && std::strlen(str) == 9 && str[0] == '#' && std::sscanf(str + 1, "%x", &color) == 1) {
        *out = Vec4(((color >> 24) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                    (color & 0xFF) / 255.0f);
        return true;
    }
    *out = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

// --- variables --------------------------------------------------------------------

const char* Properties::getVariable(const char* name, const char* defaultValue) const
{
    if (!name)
        return defaultValue;
    // The nearest namespace wins: this one first, then each holder up to the root.
    for (const Properties* p = this; p; p = p->_parent) {
        if (!p->_variables)
            continue;
        for (const auto& v : *p->_variables)
            if (v.name == name)
                return v.value.c_str();
    }
    return defaultValue;
}

void Properties::setVariable(const char* name, const char* value)
{
    if (!name)
        return;
    Property* outermost = nullptr;
    // The climb goes on after a match, so the holder nearest the root that has the name is the one
    // changed. A "${x}" line in a child therefore changes the x its parent already defined. A new
    // name is added to this namespace alone, and is visible from here down.
    for (Properties* p = this; p; p = p->_parent) {
        if (!p->_variables)
            continue;
        for (auto& v : *p->_variables)
            if (v.name == name)
                outermost = &v;
    }
    if (outermost) {
        outermost->value = value ? value : "";
        return;
    }
    // Created on first use, as the lookups take null to mean no variables. A name is added only
    // when no match was found, so it stands at most once in each list.
    if (!_variables)
        _variables = new std::vector<Property>();
    _variables->push_back({name, value ? value : ""});
}

void Properties::setDirectoryPath(const std::string& path)
{
    if (!_dirPath)
        _dirPath = new std::string(path);
    else
        *_dirPath = path;
}

} // namespace ge
