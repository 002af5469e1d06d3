// The script lexer on tables of small texts: comments, quotes and escapes,
// line breaks and line numbers, variables, and what ends a word.
#include "engine/particle3d/PUScriptLexer.h"
#include "tests/engine/particle3d/PUScriptDump.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace ge;

namespace {

// Feeds small texts to the script lexer and compares a printed form of the tokens, so one string
// checks kind, text and line together. The table cases go through lex(), which tokenizes, prints
// and frees in that order. An unterminated quote is looked at from two sides: the tokens before it
// survive, and a log line reports it. The last test skips the printed form to read the source name
// stored in the tokens.
struct LexCase {
    const char* name;
    std::string text;
    std::string tokens;
};

// The list holds raw token pointers, so the text form has to be taken before deletePUScriptTokens
// frees them.
std::string lex(const std::string& text)
{
    ge::test::keepAsFuzzSeed("pu-script", text);
    PUScriptTokenList tokens;
    PUScriptLexer().tokenize(text, "case.pu", tokens);
    std::string dump = pu_dump::tokens(tokens);
    deletePUScriptTokens(tokens);
    return dump;
}

} // namespace

TEST(PUScriptLexer, TokensAndLinesOfSmallTexts)
{
    // A token prints as KIND:text@line, while braces, colons and NL print without a text. The NUL
    // row passes explicit lengths because a plain literal would end at the NUL: five characters of
    // "WORD:", three of text and two of "@1" make 10.
    const LexCase cases[] = {
        {"brace after a word splits", "a{b", "WORD:a@1 {@1 WORD:b@1"},
        {"brace starting a word stays in it", "{b", "WORD:{b@1"},
        {"colon splits", "a:b", "WORD:a@1 :@1 WORD:b@1"},
        {"tab and space separate", "a\tb  c", "WORD:a@1 WORD:b@1 WORD:c@1"},
        {"line comment leaves no line break", "// comment\na", "WORD:a@2"},
        {"comment after a word", "a // c\nb", "WORD:a@1 WORD:b@2"},
        {"slashes inside a word", "a//b c", "WORD:a//b@1 WORD:c@1"},
        {"block comment then slash starts a line comment", "/* x */// y\na", "WORD:a@2"},
        {"block comments do not nest", "/* /* */ a */", "WORD:a@1 WORD:*/@1"},
        {"lone slash then letter is a word", "/x", "WORD:/x@1"},
        {"lone slash at the end is dropped", "a /", "WORD:a@1"},
        {"blank lines collapse", "a\n\n\nb", "WORD:a@1 NL@1 WORD:b@4"},
        {"leading line break kept", "\na", "NL@1 WORD:a@2"},
        {"CR LF counts once, lone CR once", "a\r\nb\rc", "WORD:a@1 NL@1 WORD:b@2 NL@2 WORD:c@3"},
        {"escaped quote", "\"a\\\"b\"", "QUOTE:\"a\"b\"@1"},
        {"backslash n stays two characters", "\"a\\nb\"", "QUOTE:\"a\\nb\"@1"},
        {"backslash run collapses", "\"a\\\\\\b\"", "QUOTE:\"a\\b\"@1"},
        {"quote over lines carries its closing line", "\"a\nb\" c", "QUOTE:\"a\nb\"@2 WORD:c@2"},
        {"lone dollar", "$ a", "VAR:$@1 WORD:a@1"},
        {"variable ends at a brace", "$x{", "VAR:$x@1 {@1"},
        {"unterminated block comment", "a /* b", "WORD:a@1"},
        {"NUL is an ordinary byte", std::string("a\0b", 3), std::string("WORD:a\0b@1", 10)},
        {"high bytes are ordinary", "\xc3\xa9t\xc3\xa9", "WORD:\xc3\xa9t\xc3\xa9@1"},
        {"empty text", "", ""},
    };
    for (const LexCase& c : cases)
        EXPECT_EQ(lex(c.text), c.tokens) << c.name;
}

TEST(PUScriptLexer, UnterminatedQuoteKeepsEarlierTokensAndSaysSo)
{
    LogCapture log;
    EXPECT_EQ(lex("x y \"abc"), "WORD:x@1 WORD:y@1");
    EXPECT_TRUE(log.contains("Exception"));
    // Cleared so that the first text's message cannot satisfy the check on the second.
    log.clear();
    // The backslash escapes the last quote, so the string stays open to the end of the text.
    EXPECT_EQ(lex("x \"ends in a backslash\\\""), "WORD:x@1");
    EXPECT_TRUE(log.contains("Exception"));
}

TEST(PUScriptLexer, TokensCarryTheSourceName)
{
    PUScriptTokenList tokens;
    PUScriptLexer().tokenize("a b", "effects/fire.pu", tokens);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0]->file, "effects/fire.pu");
    EXPECT_EQ(tokens[1]->file, "effects/fire.pu");
    deletePUScriptTokens(tokens);
    EXPECT_TRUE(tokens.empty());
}
