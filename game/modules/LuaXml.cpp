#include "game/modules/LuaXml.h"

#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "game/modules/ResourceDecoder.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kElementStart = '\x1C';
const char kStartTagEnd = '\x1D';
const char kElementEnd = '\x1B';

using CodeTable = std::vector<std::pair<std::string, std::string>>;

// The escape pairs (decoded, encoded), process-wide; scripts add to them.
CodeTable& codes()
{
    static CodeTable table;
    return table;
}

bool isSpecial(const std::string& token, char which)
{
    return token.size() == 1 && token[0] == which;
}

// One pass over the text: at each place the first pair (in the table's
// order, or the reverse) whose "from" side matches is replaced, and the
// scan goes on after it. Replaced text is never scanned again, so chained
// pairs cannot grow the text more than once.
void replacePairs(std::string& text, const CodeTable& table, bool encoding)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t count = table.size();
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (std::size_t i = 0; i < count && !replaced; ++i) {
            const auto& pair = table[encoding ? i : count - 1 - i];
            const std::string& from = encoding ? pair.first : pair.second;
            const std::string& to = encoding ? pair.second : pair.first;
            if (text.compare(at, from.size(), from) == 0) {
                out += to;
                at += from.size();
                replaced = true;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    text = std::move(out);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Numeric references "&#ddd;" become the byte they name, up to the first one
// that does not have that form (or names no byte); then the escape pairs are
// undone, the last registered first so that "&amp;" goes last.
std::string decode(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("&#", start)) != std::string::npos; start = at + 6) {
        if (at + 6 > text.size() || !isDigit(text[at + 2]) || !isDigit(text[at + 3]) || !isDigit(text[at + 4]) ||
            text[at + 5] != ';')
            break;
        const int value = (text[at + 2] - '0') * 100 + (text[at + 3] - '0') * 10 + (text[at + 4] - '0');
        if (value > 255)
            break;
        out.append(text, start, at - start).push_back(static_cast<char>(value));
    }
    out.append(text, start, std::string::npos);
    replacePairs(out, codes(), false);
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first thing in a document the reader could not follow, and where (a
// byte offset); the parse goes on as far as it can.
struct Problem {
    std::string what;
    std::size_t at = 0;
    void note(std::string text, std::size_t offset)
    {
        if (what.empty()) {
            what = std::move(text);
            at = offset;
        }
    }
};

// A name or word of the document as a problem's line shows it: a hostile
// document's megabyte-long word is cut.
std::string shown(const std::string& text)
{
    return ge::startOf(text, 64);
}

// Splits XML text into element marks, tag words and text runs, one per call.
class Tokenizer {
public:
    Tokenizer(const char* text, std::size_t length) : _text(text), _length(length)
    {
        // Byte order marks.
        while (_pos < _length && static_cast<unsigned char>(_text[_pos]) == 0xEF)
            _pos = std::min(_length, _pos + 3);
    }

    bool next(std::string& out)
    {
        if (_hasPending) {
            _hasPending = false;
            out = std::move(_pending);
            return true;
        }
        std::string token;
        char quote = 0;
        std::size_t quoteAt = 0;
        while (_pos < _length) {
            bool ended = false;
            const char c = _text[_pos];
            if (token.empty())
                _tokenAt = _pos;
            if (isBlank(c)) {
                if (_inTag && !quote)
                    ended = !token.empty();
                else if (!token.empty())
                    token += c;
                ++_pos;
            } else if (c == '"' || c == '\'') {
                if (_inTag) {
                    if (!quote) {
                        quote = c;
                        quoteAt = _pos;
                    } else if (quote == c) {
                        quote = 0;
                    }
                }
                token += c;
                ++_pos;
            } else if (c == '/' && _inTag && !quote) {
                if (_pos + 1 < _length && _text[_pos + 1] == '>') {
                    _inTag = false;
                    _closingAt = std::string::npos;
                    queue(std::string(1, kElementEnd));
                    _pos += 2;
                } else {
                    token += c;
                    ++_pos;
                }
                ended = true;
            } else if (c == '<' && !quote) {
                if (startsWith("<!--")) {
                    _pos = skipPast("-->", _pos + 4, "a comment");
                } else if (startsWith("<![CDATA[")) {
                    const std::size_t begin = _pos + 9;
                    const std::size_t end = find("]]>", begin);
                    if (end == _length)
                        _problem.note("a CDATA section is not closed (\"]]>\")", _pos);
                    std::string data(_text + begin, end - begin);
                    _pos = std::min(_length, end + 3);
                    if (token.empty()) {
                        out = std::move(data);
                        return true;
                    }
                    queue(std::move(data));
                    ended = true;
                } else if (startsWith("<?") || startsWith("<!")) {
                    _pos = skipPast(">", _pos + 2, "a declaration");
                } else if (_inTag) {
                    token += c;
                    ++_pos;
                } else {
                    if (startsWith("</")) {
                        queue(std::string(1, kElementEnd));
                        _closingAt = _pos;
                        _pos = skipPast(">", _pos + 2, "a closing tag");
                        _closingName.assign(_text + _closingAt + 2, _pos - _closingAt - 2);
                        if (!_closingName.empty() && _closingName.back() == '>')
                            _closingName.pop_back();
                        while (!_closingName.empty() && isBlank(_closingName.back()))
                            _closingName.pop_back();
                    } else {
                        queue(std::string(1, kElementStart));
                        _elementAt = _pos;
                        _inTag = true;
                        ++_pos;
                    }
                    ended = true;
                }
            } else if (c == '>' && _inTag && !quote) {
                _inTag = false;
                queue(std::string(1, kStartTagEnd));
                ++_pos;
                ended = true;
            } else {
                token += c;
                ++_pos;
            }

            if (_pos >= _length && quote)
                _problem.note(std::string("a value quoted with ") + quote + " is not closed", quoteAt);
            if (_pos >= _length || ended) {
                while (!token.empty() && (isBlank(token.back()) || token.back() == '\v' || token.back() == '\f'))
                    token.pop_back();
                if (!token.empty()) {
                    out = std::move(token);
                    return true;
                }
                if (_hasPending)
                    return next(out);
            }
        }
        return false;
    }

    // Where the text token last returned began, and the "<" of the last
    // element start.
    std::size_t tokenAt() const { return _tokenAt; }
    std::size_t elementAt() const { return _elementAt; }
    // The name of the closing tag that gave the last element-end mark, and
    // where it began; npos for a tag closed by "/>".
    std::size_t closingAt() const { return _closingAt; }
    const std::string& closingName() const { return _closingName; }
    Problem& problem() { return _problem; }

private:
    void queue(std::string token)
    {
        _pending = std::move(token);
        _hasPending = true;
    }
    bool startsWith(const char* prefix) const
    {
        const std::size_t n = std::strlen(prefix);
        return _length - _pos >= n && std::memcmp(_text + _pos, prefix, n) == 0;
    }
    // Where the text is next found from start, or the end of the input.
    std::size_t find(const char* what, std::size_t start) const
    {
        const std::size_t n = std::strlen(what);
        for (std::size_t at = start; at + n <= _length; ++at)
            if (std::memcmp(_text + at, what, n) == 0)
                return at;
        return _length;
    }
    // Past the next what; running into the end notes the construct at the
    // read position as not closed.
    std::size_t skipPast(const char* what, std::size_t start, const char* construct)
    {
        const std::size_t at = find(what, std::min(start, _length));
        if (at == _length)
            _problem.note(std::string(construct) + " is not closed (\"" + what + "\")", _pos);
        return std::min(_length, at + std::strlen(what));
    }

    const char* _text;
    std::size_t _length;
    std::size_t _pos = 0;
    bool _inTag = false;
    bool _hasPending = false;
    std::string _pending;
    std::size_t _tokenAt = 0;
    std::size_t _elementAt = 0;
    std::size_t _closingAt = std::string::npos;
    std::string _closingName;
    Problem _problem;
};

void pushString(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
}

// Appends the value on top of the stack to the table just below it.
void appendChild(lua_State* L)
{
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
}

void setElementMetatable(lua_State* L)
{
    lua_newtable(L);
    lua_getglobal(L, "xml");
    lua_setfield(L, -2, "__index");
    lua_getglobal(L, "xml");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "str");
    else
        lua_pushnil(L);
    lua_setfield(L, -3, "__tostring");
    lua_pop(L, 1);
    lua_setmetatable(L, -2);
}

enum class ParseResult {
    Empty,
    Root,
    TooDeep
};

// An attribute token that is not name="value" (or name='value'): what is
// wrong with it, or "" when it is well formed.
std::string attributeProblem(const std::string& token)
{
    const std::size_t equals = token.find('=');
    if (equals == std::string::npos)
        return "attribute " + shown(token) + " has no value (write " + shown(token) +
               "=\"...\", without spaces around \"=\")";
    if (equals == 0)
        return "an attribute has no name before \"=\"";
    const std::size_t valueLength = token.size() - equals - 1;
    const char quote = valueLength ? token[equals + 1] : 0;
    if (valueLength < 2 || (quote != '"' && quote != '\'') || token.back() != quote)
        return "the value of attribute " + shown(token.substr(0, equals)) + " is not quoted";
    return "";
}

// Leaves the root table on an empty stack, or nothing. Open elements are kept
// on the Lua stack, the current one on top, and their tag names and places
// in open. The first thing the parse could not follow goes to problem.
ParseResult parse(lua_State* L, const char* text, std::size_t length, Problem* problem)
{
    Tokenizer tokenizer(text, length);
    lua_settop(L, 0);
    int depth = 0;
    bool haveRoot = false;
    std::vector<std::pair<std::string, std::size_t>> open; // one per open element
    Problem& found = tokenizer.problem();
    // An element end: a closing tag must name the element it closes.
    auto close = [&] {
        if (tokenizer.closingAt() != std::string::npos && tokenizer.closingName() != open.back().first)
            found.note("the closing tag </" + shown(tokenizer.closingName()) + "> does not match <" +
                           shown(open.back().first) + ">",
                       tokenizer.closingAt());
        open.pop_back();
    };
    std::string token;
    while (tokenizer.next(token)) {
        if (isSpecial(token, kElementStart)) {
            if (depth == 0 && haveRoot)
                break;
            // A start mark at the very end has no element to open.
            if (!tokenizer.next(token)) {
                found.note("a tag is cut off by the end of the document", length);
                break;
            }
            if (!lua_checkstack(L, 8))
                return ParseResult::TooDeep;
            lua_newtable(L);
            setElementMetatable(L);
            if (depth > 0) {
                lua_pushvalue(L, -1);
                lua_rawseti(L, -3, static_cast<int>(lua_objlen(L, -3)) + 1);
            }
            haveRoot = true;
            ++depth;
            bool closed = false;
            if (isSpecial(token, kStartTagEnd) || isSpecial(token, kElementEnd)) {
                // A tag without a name: the mark still ends the start tag.
                closed = isSpecial(token, kElementEnd);
                open.emplace_back("", tokenizer.elementAt());
                pushString(L, "");
                lua_rawseti(L, -2, 0);
            } else {
                open.emplace_back(token, tokenizer.elementAt());
                pushString(L, token);
                lua_rawseti(L, -2, 0);
                while (tokenizer.next(token)) {
                    if (isSpecial(token, kStartTagEnd))
                        break;
                    if (isSpecial(token, kElementEnd)) {
                        closed = true;
                        break;
                    }
                    const std::string wrong = attributeProblem(token);
                    if (!wrong.empty())
                        found.note(wrong, tokenizer.tokenAt());
                    const std::size_t equals = token.find('=');
                    if (equals == std::string::npos)
                        continue;
                    // The value loses its quotes; "x=" alone gives an empty value.
                    const std::size_t valueLength = token.size() - equals - 1;
                    const std::string value =
                        valueLength >= 2 ? token.substr(equals + 2, valueLength - 2) : std::string();
                    pushString(L, token.substr(0, equals));
                    pushString(L, decode(value));
                    lua_rawset(L, -3);
                }
            }
            if (closed) {
                open.pop_back();
                if (depth == 1) {
                    depth = 0;
                    break;
                }
                lua_pop(L, 1);
                --depth;
            }
        } else if (isSpecial(token, kElementEnd)) {
            if (depth > 0)
                close();
            if (depth == 1) {
                depth = 0;
                break;
            }
            if (depth > 1) {
                lua_pop(L, 1);
                --depth;
            }
        } else if (isSpecial(token, kStartTagEnd)) {
            // Only a start tag ends with this mark, and the element reads it.
        } else if (depth > 0) {
            pushString(L, decode(token));
            appendChild(L);
        }
    }
    if (depth > 0)
        found.note("the element <" + shown(open.back().first) + "> is not closed", open.back().second);
    if (!haveRoot)
        found.note("there is no element", 0);
    *problem = found;
    if (!haveRoot)
        return ParseResult::Empty;
    lua_settop(L, 1);
    return ParseResult::Root;
}

// "line L, column C" of a byte offset of the document.
std::string placeOf(const char* text, std::size_t length, std::size_t at)
{
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < std::min(at, length); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

// Parses and says once what the document does wrong. source names it in
// the line: "xml.eval" or "xml.load: <file>".
ParseResult parseAndReport(lua_State* L, const char* text, std::size_t length, const std::string& source)
{
    Problem problem;
    const ParseResult result = parse(L, text, length, &problem);
    if (!problem.what.empty())
        ge::log("%s: %s at %s; read as far as it goes", source.c_str(), problem.what.c_str(),
                placeOf(text, length, problem.at).c_str());
    return result;
}

int finishParse(lua_State* L, ParseResult result)
{
    if (result == ParseResult::TooDeep)
        return luaL_error(L, "LuaXml ERROR: elements nested too deeply.");
    return result == ParseResult::Root ? 1 : 0;
}

// What a refused argument is, for its error: "missing", "nil", "a table".
std::string kindOf(lua_State* L, int index)
{
    if (lua_isnone(L, index))
        return "missing";
    if (lua_isnil(L, index))
        return "nil";
    return std::string("a ") + luaL_typename(L, index);
}

// The text argument at index of the function luaName (numbers read as their
// text); anything else raises, naming the function and the argument.
const char* textArgument(lua_State* L, int index, const char* luaName, std::size_t* length = nullptr)
{
    if (!lua_isstring(L, index))
        luaL_error(L, "%s: argument #%d is %s; a string expected", luaName, index, kindOf(L, index).c_str());
    return lua_tolstring(L, index, length);
}

int xmlEval(lua_State* L)
{
    ParseResult result;
    {
        std::size_t length = 0;
        // A number reads as its text, as Lua's own functions take it.
        if (!lua_isstring(L, 1))
            return luaL_error(L, "xml.eval: argument #1 is %s; XML text (a string) expected", kindOf(L, 1).c_str());
        const char* text = lua_tolstring(L, 1, &length);
        const std::string copy(text, length);
        result = parseAndReport(L, copy.data(), copy.size(), "xml.eval");
    }
    return finishParse(L, result);
}

int xmlLoad(lua_State* L)
{
    const char* name = textArgument(L, 1, "xml.load");
    if (lua_gettop(L) != 1)
        return 0;
    ParseResult result;
    {
        // A name found nowhere is said, with the places looked in, as every loader says it.
        const std::string path = ge::FileUtils::getInstance()->fullPathForLoading(name);
        if (path.empty())
            return 0;
        std::int64_t size = 0;
        std::unique_ptr<unsigned char[]> bytes(ResourceDecoder::getInstance()->decodeFile(path.c_str(), &size));
        result = parseAndReport(L, reinterpret_cast<const char*>(bytes.get()), bytes ? std::size_t(size) : 0,
                                std::string("xml.load: ") + name);
    }
    return finishParse(L, result);
}

int xmlEncode(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    std::size_t length = 0;
    const char* text = textArgument(L, 1, "xml.encode", &length);
    std::string escaped(text, length);
    replacePairs(escaped, codes(), true);
    std::string out;
    out.reserve(escaped.size());
    for (const char c : escaped) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 128) {
            out += c;
        } else {
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#%u;", byte);
            out += reference;
        }
    }
    pushString(L, out);
    return 1;
}

int xmlRegisterCode(lua_State* L)
{
    std::size_t decodedLength = 0, encodedLength = 0;
    const char* decoded = textArgument(L, 1, "xml.registerCode", &decodedLength);
    const char* encoded = textArgument(L, 2, "xml.registerCode", &encodedLength);
    // An empty text would match everywhere.
    if (decodedLength == 0 || encodedLength == 0)
        return luaL_error(L, "LuaXml ERROR: code must not be empty.");
    auto& table = codes();
    const std::string key(decoded, decodedLength);
    for (const auto& pair : table)
        if (pair.first == key)
            return luaL_error(L, "LuaXml ERROR: code already exists.");
    table.emplace_back(key, std::string(encoded, encodedLength));
    return 0;
}

} // namespace

int LuaXml_open(lua_State* L)
{
    auto& table = codes();
    if (table.empty())
        table = {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}};
    static const luaL_Reg functions[] = {
        {"load", xmlLoad}, {"eval", xmlEval}, {"encode", xmlEncode}, {"registerCode", xmlRegisterCode}, {}};
    luaL_register(L, "xml", functions);
    return 1;
}
