#include "game/modules/LuaXml.h"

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
        while (_pos < _length) {
            bool ended = false;
            const char c = _text[_pos];
            if (isBlank(c)) {
                if (_inTag && !quote)
                    ended = !token.empty();
                else if (!token.empty())
                    token += c;
                ++_pos;
            } else if (c == '"' || c == '\'') {
                if (_inTag) {
                    if (!quote)
                        quote = c;
                    else if (quote == c)
                        quote = 0;
                }
                token += c;
                ++_pos;
            } else if (c == '/' && _inTag && !quote) {
                if (_pos + 1 < _length && _text[_pos + 1] == '>') {
                    _inTag = false;
                    queue(std::string(1, kElementEnd));
                    _pos += 2;
                } else {
                    token += c;
                    ++_pos;
                }
                ended = true;
            } else if (c == '<' && !quote) {
                if (startsWith("<!--")) {
                    _pos = skipPast("-->", _pos + 4);
                } else if (startsWith("<![CDATA[")) {
                    const std::size_t begin = _pos + 9;
                    const std::size_t end = find("]]>", begin);
                    std::string data(_text + begin, end - begin);
                    _pos = std::min(_length, end + 3);
                    if (token.empty()) {
                        out = std::move(data);
                        return true;
                    }
                    queue(std::move(data));
                    ended = true;
                } else if (startsWith("<?") || startsWith("<!")) {
                    _pos = skipPast(">", _pos + 2);
                } else if (_inTag) {
                    token += c;
                    ++_pos;
                } else {
                    if (startsWith("</")) {
                        queue(std::string(1, kElementEnd));
                        _pos = skipPast(">", _pos + 2);
                    } else {
                        queue(std::string(1, kElementStart));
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
    std::size_t skipPast(const char* what, std::size_t start) const
    {
        return std::min(_length, find(what, std::min(start, _length)) + std::strlen(what));
    }

    const char* _text;
    std::size_t _length;
    std::size_t _pos = 0;
    bool _inTag = false;
    bool _hasPending = false;
    std::string _pending;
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

// Leaves the root table on an empty stack, or nothing. Open elements are kept
// on the Lua stack, the current one on top.
ParseResult parse(lua_State* L, const char* text, std::size_t length)
{
    Tokenizer tokenizer(text, length);
    lua_settop(L, 0);
    int depth = 0;
    bool haveRoot = false;
    std::string token;
    while (tokenizer.next(token)) {
        if (isSpecial(token, kElementStart)) {
            if (depth == 0 && haveRoot)
                break;
            // A start mark at the very end has no element to open.
            if (!tokenizer.next(token))
                break;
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
                pushString(L, "");
                lua_rawseti(L, -2, 0);
            } else {
                pushString(L, token);
                lua_rawseti(L, -2, 0);
                while (tokenizer.next(token)) {
                    if (isSpecial(token, kStartTagEnd))
                        break;
                    if (isSpecial(token, kElementEnd)) {
                        closed = true;
                        break;
                    }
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
                if (depth == 1)
                    break;
                lua_pop(L, 1);
                --depth;
            }
        } else if (isSpecial(token, kElementEnd)) {
            if (depth == 1)
                break;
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
    if (!haveRoot)
        return ParseResult::Empty;
    lua_settop(L, 1);
    return ParseResult::Root;
}

int finishParse(lua_State* L, ParseResult result)
{
    if (result == ParseResult::TooDeep)
        return luaL_error(L, "LuaXml ERROR: elements nested too deeply.");
    return result == ParseResult::Root ? 1 : 0;
}

int xmlEval(lua_State* L)
{
    ParseResult result;
    {
        std::size_t length = 0;
        const char* text = luaL_checklstring(L, 1, &length);
        const std::string copy(text, length);
        result = parse(L, copy.data(), copy.size());
    }
    return finishParse(L, result);
}

int xmlLoad(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    if (lua_gettop(L) != 1)
        return 0;
    ParseResult result;
    {
        std::int64_t size = 0;
        std::unique_ptr<unsigned char[]> bytes(ResourceDecoder::getInstance()->decodeFile(name, &size));
        result = parse(L, reinterpret_cast<const char*>(bytes.get()), bytes ? std::size_t(size) : 0);
    }
    return finishParse(L, result);
}

int xmlEncode(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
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
    const char* decoded = luaL_checklstring(L, 1, &decodedLength);
    const char* encoded = luaL_checklstring(L, 2, &encodedLength);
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
