// The scripts' "xml" module: documents parsed into nested tables, escaping
// both ways, escape pairs added by scripts, and files read through the
// descrambler.
#include "engine/platform/ResourceDecoder.h"
#include "game/modules/ResourceDecoder.h"
#include "tests/game/modules/GameLuaFixture.h"
#include "tests/support/FuzzSeeds.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class LuaXml : public GameLua {
protected:
    void SetUp() override
    {
        GameLua::SetUp();
        // One line per element: (name attr=value ... child ...), texts quoted.
        run(R"(
            function dump(t)
              if type(t) ~= 'table' then return '"' .. t .. '"' end
              local keys = {}
              for k in pairs(t) do if type(k) == 'string' then keys[#keys + 1] = k end end
              table.sort(keys)
              local s = '(' .. tostring(t[0])
              for _, k in ipairs(keys) do s = s .. ' ' .. k .. '=' .. t[k] end
              for i = 1, #t do s = s .. ' ' .. dump(t[i]) end
              return s .. ')'
            end
            function parsed(...)
              if select('#', ...) == 0 then return 'nothing' end
              return dump(...)
            end)");
    }

    // Each document is also a seed of the xml fuzzer when GE_FUZZ_SEED_DIR is set.
    std::string evalXml(const std::string& text)
    {
        ge::test::keepAsFuzzSeed("xml", text);
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "input");
        return eval("return parsed(xml.eval(input))");
    }

    static std::string scrambled(const std::string& plain)
    {
        const std::string key = ge::ResourceDecoder::getKey(), sign = ge::ResourceDecoder::getSign();
        std::string file = sign + plain;
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<char>(file[i] ^ key[i % key.size()]);
        return file;
    }
};

} // namespace

TEST_F(LuaXml, EvalBuildsElementTables)
{
    const struct {
        const char* xml;
        const char* tables;
    } cases[] = {
        {R"(<a x="1">hi<b/>there</a>)", R"((a x=1 "hi" (b) "there"))"},
        {"<r>a &lt;b&gt; &#065;</r>", R"((r "a <b> A"))"},
        // References after the first one of another form stay as written.
        {"<r>&#065;&#x41;&#066;</r>", R"((r "A&#x41;&#066;"))"},
        // A reference that names no byte stops the scan the same way.
        {"<r>&#999;&#065;</r>", R"((r "&#999;&#065;"))"},
        {R"(<r t="&lt;&amp;lt;"/>)", R"((r t=<&lt;))"},
        {"<r>a<!--x-->b</r>", R"((r "ab"))"},
        {"\xEF\xBB\xBF<r/>", "(r)"},
        {"<r>x</r>tail<s/>", R"((r "x"))"},
        {R"(<?xml version="1.0"?><!DOCTYPE r><r/>)", "(r)"},
        {"<r>x<![CDATA[<y>]]></r>", R"((r "x" "<y>"))"},
        {"<a><b>t</c>u</a>", R"((a (b "t") "u"))"},
        {"<r>\n  two words \t\n</r>", R"((r "two words"))"},
        {R"(<r x= y="2" z/>)", "(r x= y=2)"},
        {R"(<r t="a b>c/d" u='q'></r>)", "(r t=a b>c/d u=q)"},
        {R"(<r><a k="1"/><a k="2">in</a></r>)", R"((r (a k=1) (a k=2 "in")))"},
        {"<>x</>", R"(( "x"))"},
        {"text only", "nothing"},
        {"", "nothing"},
        {"<", "nothing"},
        {"lead<r/>", "(r)"},
        {"<r", "(r)"},
        {"<r a=\"1", "(r a=)"},
        {"<r><!-- open", "(r)"},
        {"<r><![CDATA[open", R"((r "open"))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evalXml(c.xml), c.tables) << c.xml;
    lua_pushlstring(L, "<r>a\0b</r>", 10);
    lua_setglobal(L, "input");
    EXPECT_EQ(eval("return #xml.eval(input)[1]"), "3") << "an embedded zero stays in the text";
}

TEST_F(LuaXml, ElementsReachTheModuleAndItsPrinter)
{
    EXPECT_EQ(eval("return xml.eval('<q/>').encode == xml.encode"), "true");
    EXPECT_EQ(eval("xml.str = function(t) return 'E:' .. t[0] end return tostring(xml.eval('<q><p/></q>')[1])"), "E:p");
    run("xml.str = nil");
}

TEST_F(LuaXml, EncodeEscapesPairsThenHighBytes)
{
    EXPECT_EQ(eval("return xml.encode('<\\195\\169>')"), "&lt;&#195;&#169;&gt;");
    EXPECT_EQ(eval(R"(return xml.encode([[a&b"'&amp;]]))"), "a&amp;b&quot;&apos;&amp;amp;");
    EXPECT_EQ(eval("return xml.encode(12)"), "12");
    EXPECT_EQ(eval("return select('#', xml.encode('a', 'b')) .. select('#', xml.encode())"), "00");
    EXPECT_EQ(eval("return parsed(xml.eval('<r>' .. xml.encode('<&\"\\255>') .. '</r>'))"), "(r \"<&\"\xFF"
                                                                                            ">\")");
}

TEST_F(LuaXml, RegisteredCodesEscapeAndDecode)
{
    run("xml.registerCode('(c)', '&copy;')");
    EXPECT_EQ(eval("return xml.encode('a (c) b')"), "a &copy; b");
    EXPECT_EQ(eval("return parsed(xml.eval('<r>&copy;&amp;copy;</r>'))"), R"((r "(c)&copy;"))");

    const struct {
        const char* call;
        const char* error;
    } errors[] = {
        {"xml.registerCode('&', '&and;')", "LuaXml ERROR: code already exists."},
        {"xml.registerCode('(c)', '&c;')", "LuaXml ERROR: code already exists."},
        {"xml.registerCode('', '&e;')", "LuaXml ERROR: code must not be empty."},
        {"xml.registerCode('e', '')", "LuaXml ERROR: code must not be empty."},
        {"xml.registerCode('e')", "xml.registerCode: argument #2 is missing; a string expected"},
        {"xml.eval({})", "xml.eval: argument #1 is a table; XML text (a string) expected"},
        {"xml.encode(nil)", "xml.encode: argument #1 is nil; a string expected"},
        {"xml.load(false)", "xml.load: argument #1 is a boolean; a string expected"},
    };
    for (const auto& e : errors) {
        const std::string result = eval(std::string(e.call) + " return 'no error'");
        EXPECT_NE(result.find(e.error), std::string::npos) << e.call << " gave " << result;
    }
    EXPECT_EQ(eval("return xml.encode('e')"), "e") << "a refused pair is not added";
}

TEST_F(LuaXml, ChainedCodesApplyOnceEach)
{
    // Each pair's output holds the next pair's input twice: applied over its
    // own output, the chain would double the text 22 times.
    run("for i = 0, 21 do xml.registerCode('~' .. i .. '~', '~' .. (i + 1) .. '~~' .. (i + 1) .. '~') end");
    EXPECT_EQ(eval("return xml.encode('<~0~>')"), "&lt;~1~~1~&gt;");
    EXPECT_EQ(eval("return xml.encode('~5~')"), "~6~~6~");
    EXPECT_EQ(eval("return parsed(xml.eval('<r>~1~~1~ ~6~~6~ &amp;lt;</r>'))"), R"((r "~0~ ~5~ &lt;"))");
}

TEST_F(LuaXml, DeepNestingIsAnErrorNotACrash)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    lua_pushlstring(L, deep.data(), deep.size());
    lua_setglobal(L, "input");
    EXPECT_NE(eval("return parsed(xml.eval(input))").find("LuaXml ERROR: elements nested too deeply."),
              std::string::npos);
    EXPECT_EQ(evalXml("<a><b/></a>"), "(a (b))") << "the module still parses afterwards";
}

TEST_F(LuaXml, LoadReadsPlainAndScrambledFiles)
{
    const std::string document = "\xEF\xBB\xBF<cfg v=\"&#049;\">plain</cfg>";
    write("plain.xml", document);
    write("scrambled.xml", scrambled(document));
    write("empty.xml", "");
    EXPECT_EQ(eval("return parsed(xml.load('plain.xml'))"), R"((cfg v=1 "plain"))");
    EXPECT_EQ(eval("return parsed(xml.load('scrambled.xml'))"), R"((cfg v=1 "plain"))");
    EXPECT_EQ(eval("return parsed(xml.load('empty.xml'))"), "nothing");
    EXPECT_EQ(eval("return parsed(xml.load('missing.xml'))"), "nothing");
    EXPECT_EQ(eval("return select('#', xml.load('plain.xml', 1))"), "0");
}

TEST_F(LuaXml, GameDescramblerReadsLikeTheImageLoaders)
{
    const std::string key = ge::ResourceDecoder::getKey(), sign = ge::ResourceDecoder::getSign();
    const std::string firstContent = scrambled("A");
    const struct {
        const char* name;
        std::string file;
        std::string plain;
    } cases[] = {
        {"sign-only", scrambled(""), ""},
        {"round-trip", scrambled("<x>\x01\xff</x>"), "<x>\x01\xff</x>"},
        {"short", "abcde", "abcde"},
        {"plain", "<plain file that is long enough/>", "<plain file that is long enough/>"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.name, c.file);
        std::int64_t size = 0, engineSize = 0;
        std::unique_ptr<unsigned char[]> game(::ResourceDecoder::getInstance()->decodeFile(path.c_str(), &size));
        std::unique_ptr<unsigned char[]> engine(
            ge::ResourceDecoder::getInstance()->decodeFile(path.c_str(), &engineSize));
        ASSERT_TRUE(game) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(game.get()), std::size_t(size)), c.plain) << c.name;
        ASSERT_TRUE(engine) << c.name;
        EXPECT_EQ(engineSize, size) << c.name;
        EXPECT_EQ(std::memcmp(engine.get(), game.get(), std::size_t(size)), 0) << c.name;
    }
    // The key runs on from the sign: the first content byte meets key byte 3.
    ASSERT_EQ(sign.size(), 9u);
    ASSERT_EQ(key.size(), 6u);
    EXPECT_EQ(firstContent[9], static_cast<char>('A' ^ key[3]));

    std::int64_t size = 7;
    EXPECT_EQ(::ResourceDecoder::getInstance()->decodeFile("no-such-file", &size), nullptr);
    EXPECT_EQ(size, 0);
}
