// The script parser on tables of small texts: block shapes, the place of the
// brace, base names after a colon, the import and set directives, and the
// messages for directives and names that are cut short.
#include "engine/particle3d/PUScriptParser.h"
#include "tests/engine/particle3d/PUScriptDump.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace ge;

namespace {

// Runs small texts through the lexer and the script parser and compares a printed form of the node
// tree, along with the messages logged on the way. parse() does this for the table and for the
// nesting test, and returns the parser's result beside the tree. Cut-short directives and stray
// braces still count as complete here, while nesting past the bound makes the parser return false.
// One test walks the nodes by hand for what it checks of lines, files and parents.
struct Parsed {
    bool complete;
    std::string tree;
};

// Nodes and tokens are raw pointers owned by the two lists, so the tree is printed before either
// is freed and the result keeps no pointer to them.
Parsed parse(const std::string& text)
{
    ge::test::keepAsFuzzSeed("pu-script", text);
    PUScriptTokenList tokens;
    PUConcreteNodeList nodes;
    PUScriptLexer().tokenize(text, "case.pu", tokens);
    const bool complete = PUScriptParser().parse(nodes, tokens);
    Parsed parsed{complete, pu_dump::concrete(nodes)};
    deletePUConcreteNodes(nodes);
    deletePUScriptTokens(tokens);
    return parsed;
}

struct ParseCase {
    const char* name;
    const char* text;
    const char* tree;
    const char* message; // a log line the case must write, or null for none
};

} // namespace

// What is no script says so once, with its file and line; the tree is made as before.
const char* const kNoBlockA = "Particle script case.pu:1: 'a' opens no block, and a script is made of blocks (system "
                              "name { technique { ... } }); it is left out";
const char* const kStrayClose = "a closing brace with no block open; it is left out (each } closes the block its { "
                                "opened)";

TEST(PUScriptParser, TreesAndMessagesOfSmallTexts)
{
    // In a printed tree, children stand in round brackets, top-level nodes are parted by a bar and
    // quotes show as q<...>. An opening brace holds the block's body, and the closing one follows
    // it as a sibling. In the long-word row, 39 digits stand before a two-byte character; the
    // message keeps the 39 and drops the character whole, where a cut after 40 bytes would split
    // it.
    const ParseCase cases[] = {
        {"property line", "a b c", "a(b c)", kNoBlockA},
        {"brace on the next line", "system demo\n{\n  rate 10\n}\n", "system(demo {(rate(10)) })", nullptr},
        {"brace on the same line", "system demo {\n  rate 10\n}", "system(demo {(rate(10)) })", nullptr},
        {"empty body", "emitter Box {}", "emitter(Box { })", nullptr},
        {"base names after a colon", "emitter Box : base other {\n}", "emitter(Box :(base other) { })", nullptr},
        {"quoted base keeps its quotes", "emitter Box : \"base\" {}", "emitter(Box :(q<\"base\">) { })", nullptr},
        {"base on the next line", "emitter Box :\nbase {}", "emitter(Box :(base) { })", nullptr},
        {"colon at the end", "a :", "a(:)", "expected object identifier at line 1 ScriptParser::parse"},
        {"colon before a brace", "a : {", "a(: {)", "expected object identifier at line 1 ScriptParser::parse"},
        {"values of every kind", "a $v \"q w\" 3", "a($v q<q w> 3)", kNoBlockA},
        {"import", "import sys from \"file.pu\"", "import(sys q<file.pu>)", nullptr},
        {"set", "set $x \"v\"", "set($x q<v>)", nullptr},
        {"set takes a word in the variable place", "set x 1", "set(x 1)", "Exception"},
        {"import later on a line is a word", "a import b", "a(import b)", kNoBlockA},
        {"quote at the start of a line is skipped", "\"q\" 5", "5",
         "Particle script case.pu:1: '5' opens no block, and a script is made of blocks (system name { technique { "
         "... } }); it is left out"},
        {"stray close at the top", "}", "}", kStrayClose},
        {"property then stray close", "a\n}", "a | }", kStrayClose},
        {"a long word that opens no block, cut before a character", "012345678901234567890123456789012345678\xc3\xa9z",
         "012345678901234567890123456789012345678\xc3\xa9z",
         "Particle script case.pu:1: '012345678901234567890123456789012345678...' opens no block"},
        {"a block left open", "s {\n t {\n p 1 2\n }\n", "s({(t({(p(1 2)) })))",
         "Particle script case.pu:1: the block opened here is not closed by the end of the file; what it holds is left "
         "out (close it with })"},
        {"two blocks", "a x {}\nb y {}", "a(x { }) | b(y { })", nullptr},
        {"nested blocks", "s {\n t {\n p 1 2\n }\n}", "s({(t({(p(1 2)) })) })", nullptr},
        {"import with nothing after it", "import", "", "Except,expected import target at line :1,ScriptParser::parse"},
        {"import without a source", "import a from", "", "expected import source at line :1,ScriptParser::parse"},
        {"set with nothing after it", "set", "", "Exception"},
        {"set without a value", "set $x", "", "expected variable value at line 1 ScriptParser::parse"},
        {"set with a brace for a value", "set $x {", "set($x q<>)",
         "expected variable value at line 1 ScriptParser::parse"},
    };
    for (const ParseCase& c : cases) {
        // A capture made anew for each case keeps one text's messages from answering for the next.
        LogCapture log;
        const Parsed parsed = parse(c.text);
        EXPECT_TRUE(parsed.complete) << c.name;
        EXPECT_EQ(parsed.tree, c.tree) << c.name;
        // A case without a message demands an empty log, so a new warning on a well-formed script
        // fails here. The front() in the failure text is evaluated just when the check fails, that
        // is, when there is a line to show.
        if (c.message)
            EXPECT_TRUE(log.contains(c.message)) << c.name;
        else
            EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front();
    }
}

TEST(PUScriptParser, NodesKeepLinesAndParents)
{
    PUScriptTokenList tokens;
    PUConcreteNodeList nodes;
    PUScriptLexer().tokenize("system demo\n{\n  rate 10\n}", "fire.pu", tokens);
    ASSERT_TRUE(PUScriptParser().parse(nodes, tokens));
    ASSERT_EQ(nodes.size(), 1u);
    const PUConcreteNode* system = nodes.front();
    EXPECT_EQ(system->parent, nullptr);
    // The first child is the name "demo", so the body is the one after it.
    const PUConcreteNode* body = *std::next(system->children.begin());
    ASSERT_EQ(body->type, CNT_LBRACE);
    EXPECT_EQ(body->parent, system);
    const PUConcreteNode* rate = body->children.front();
    EXPECT_EQ(rate->token, "rate");
    EXPECT_EQ(rate->line, 3);
    EXPECT_EQ(rate->file, "fire.pu");
    EXPECT_EQ(rate->parent, body);
    // The closing brace belongs to the system node, beside the opening one, and not to the body.
    EXPECT_EQ(system->children.back()->type, CNT_RBRACE);
    deletePUConcreteNodes(nodes);
    deletePUScriptTokens(tokens);
}

TEST(PUScriptParser, NestingIsBounded)
{
    // Opens and closes the same number of blocks, so a refusal can come from the depth and not
    // from a missing brace.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "b {\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        return text;
    };
    // The bound itself is still accepted; one level more is the first to be refused.
    EXPECT_TRUE(parse(nested(PUScriptParser::MAX_NESTING)).complete);
    LogCapture log;
    EXPECT_FALSE(parse(nested(PUScriptParser::MAX_NESTING + 1)).complete);
    EXPECT_TRUE(log.contains("nesting deeper than"));
    // Far deeper than any stack would take recursively: refused at once.
    EXPECT_FALSE(parse(std::string(200000, 'a') + nested(100000)).complete);
}
