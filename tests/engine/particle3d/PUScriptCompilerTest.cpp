// The script compiler: the shape of the node tree it makes from small texts,
// and its cache of compiled files (read once, kept under the name given).
#include "engine/foundation/Director.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "tests/engine/particle3d/PUScriptDump.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ge;

namespace {

// The list lives inside the local compiler, so it is turned into a string before the compiler goes
// away. Because a new compiler is made per call, the shared name "case.pu" cannot bring back the
// tree of an earlier case.
std::string compileText(const std::string& text)
{
    ge::test::keepAsFuzzSeed("pu-script", text);
    PUScriptCompiler compiler;
    bool first = false;
    return pu_dump::abstract(compiler.compileText(text, "case.pu", first));
}

class PUScriptCompilerTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }

    // Declared before the compiler, so the folder is destroyed after it. The test framework builds
    // a new fixture for each test, which gives every test its own folder and an empty cache.
    ge::test::ScratchFolder folder{"pu-compiler"};
    PUScriptCompiler compiler;
};

} // namespace

TEST(PUScriptCompilerShapes, NodeTreesOfSmallTexts)
{
    // Trees are in the notation of pu_dump::abstract. In "emitter Box extra 2 {}" the first plain
    // word after the class becomes the name and the rest become values. In "a(b {(c(1)))" the
    // unclosed brace is itself a property named "{" that holds c(1), next to the atom b. "null"
    // stands for a null list; an empty one would print as an empty string.
    const struct {
        const char* name;
        const char* text;
        const char* tree;
    } cases[] = {
        {"nested blocks", "system demo {\n technique t {\n  emitter Box {\n   rate 10\n  }\n }\n}",
         "system[demo]<>{technique[t]<>{emitter[Box]<>{rate(10)}}}"},
        {"values after the name", "emitter Box extra 2 {}", "emitter[Box]<extra 2>{}"},
        {"no name", "system {}", "system[]<>{}"},
        {"quoted name is a value", "a \"n\" v {}", "a[]<n v>{}"},
        {"one word in a body is an atom", "a {\n lonely\n}", "a[]<>{lonely}"},
        {"colon and bases become one atom", "emitter Box : base other {}", "emitter[Box]<:>{}"},
        {"stray close", "}", "}"},
        {"import is a property", "import sys from \"file.pu\"", "import(sys file.pu)"},
        {"set is a property", "set $x 5", "set($x 5)"},
        {"variables stay as written", "a {\n rate $r\n}", "a[]<>{rate($r)}"},
        {"unclosed block is a property", "a b {\n c 1", "a(b {(c(1)))"},
        {"two roots", "a {}\nb {}", "a[]<>{} | b[]<>{}"},
        {"comments only", "// nothing\n/* here */\n\n", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compileText(c.text), c.tree) << c.name;
}

TEST(PUScriptCompilerShapes, NodesKnowTheirParentsAndClonesAreDeep)
{
    PUScriptCompiler compiler;
    bool first = false;
    const PUAbstractNodeList* nodes =
        compiler.compileText("system demo {\n technique t {\n  rate 10\n }\n}", "fire.pu", first);
    ASSERT_NE(nodes, nullptr);
    // The casts are unchecked and rely on the fixed text above: an object holding an object
    // holding a property. A change to the text has to keep that nesting or change the casts too.
    auto* system = static_cast<PUObjectAbstractNode*>(nodes->front());
    auto* technique = static_cast<PUObjectAbstractNode*>(system->children.front());
    auto* rate = static_cast<PUPropertyAbstractNode*>(technique->children.front());
    EXPECT_EQ(technique->parent, system);
    EXPECT_EQ(rate->parent, technique);
    EXPECT_EQ(rate->values.front()->parent, rate);
    EXPECT_EQ(rate->line, 3u);
    EXPECT_EQ(rate->file, "fire.pu");

    PUAbstractNode* copy = system->clone();
    ASSERT_NE(copy, nullptr);
    // Equal text alone would also hold for a copy that shared its children, so the pointers are
    // compared as well.
    EXPECT_EQ(pu_dump::abstract(copy), pu_dump::abstract(system));
    auto* copiedTechnique =
        static_cast<PUObjectAbstractNode*>(static_cast<PUObjectAbstractNode*>(copy)->children.front());
    EXPECT_NE(copiedTechnique, technique);
    // A child that kept its old parent pointer would lead from the copy back into the original
    // tree.
    EXPECT_EQ(copiedTechnique->parent, copy);
    // The clone belongs to the caller. The nodes it was made from stay with the compiler and are
    // not deleted here.
    delete copy;
}

TEST_F(PUScriptCompilerTest, AFileIsReadOnceAndKeptUnderItsName)
{
    const std::string path = folder.write("fire.pu", "system fire {}\n");
    bool first = false;
    const PUAbstractNodeList* compiled = compiler.compile(path, first);
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(first);

    // A changed file is not seen again: the cache answers.
    folder.write("fire.pu", "system smoke {}\n");
    // The same pointer has to come back, not just an equal tree, because callers may still hold
    // the first list.
    EXPECT_EQ(compiler.compile(path, first), compiled);
    EXPECT_FALSE(first);
    EXPECT_EQ(pu_dump::abstract(compiled), "system[fire]<>{}");

    // The same file under another name string is another entry.
    const std::string other = folder.path() + "/./fire.pu";
    const PUAbstractNodeList* again = compiler.compile(other, first);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, compiled);
    EXPECT_TRUE(first);
    // This entry was read after the rewrite, so it shows smoke while the first list still shows
    // fire.
    EXPECT_EQ(pu_dump::abstract(again), "system[smoke]<>{}");
}

TEST_F(PUScriptCompilerTest, AFileThatYieldsNothingIsNotCached)
{
    const std::string path = folder.file("late.pu");
    bool first = false;
    // Nothing has been written at this path yet. The flag starts as false, so the next check
    // proves that a failed read sets it too.
    EXPECT_EQ(compiler.compile(path, first), nullptr);
    EXPECT_TRUE(first);
    folder.write("late.pu", "// only a comment\n");
    EXPECT_EQ(compiler.compile(path, first), nullptr);
    EXPECT_TRUE(first);
    folder.write("late.pu", "system late {}\n");
    // The path is the one that gave null twice. Had either null been stored as the answer, this
    // valid text would not be seen.
    EXPECT_EQ(pu_dump::abstract(compiler.compile(path, first)), "system[late]<>{}");
    EXPECT_TRUE(first);
}

TEST_F(PUScriptCompilerTest, ConvertingUnderATakenNameKeepsTheListHandedOut)
{
    bool first = false;
    const PUAbstractNodeList* kept = compiler.compileText("a {}", "same.pu", first);
    ASSERT_NE(kept, nullptr);

    PUScriptTokenList tokens;
    PUConcreteNodeList roots;
    PUScriptLexer().tokenize("b {}", "same.pu", tokens);
    PUScriptParser().parse(roots, tokens);
    // The call reports success although the name is taken; what it must not do is replace the
    // stored list, since kept points to it. An empty node list gives false instead.
    EXPECT_TRUE(compiler.compile(roots, "same.pu"));
    EXPECT_FALSE(compiler.compile(PUConcreteNodeList(), "empty.pu"));
    // The test owns the parse nodes and the tokens. Freeing them before the checks below also
    // shows that the stored list does not depend on them.
    deletePUConcreteNodes(roots);
    deletePUScriptTokens(tokens);

    EXPECT_EQ(compiler.getCompiledNodes("same.pu"), kept);
    EXPECT_EQ(pu_dump::abstract(kept), "a[]<>{}");
    EXPECT_EQ(compiler.getCompiledNodes("empty.pu"), nullptr);
}

TEST_F(PUScriptCompilerTest, OversizedAndTooDeepScriptsAreRefused)
{
    LogCapture log;
    bool first = false;
    std::string huge = "system big {\n";
    // The padding alone fills the limit, and the 13 bytes before it and 2 after it put the file 15
    // bytes over. The script is otherwise well formed, so size is the reason left for refusing it.
    huge.append(PUScriptCompiler::MAX_SCRIPT_BYTES, ' ');
    huge += "}\n";
    const std::string path = folder.write("huge.pu", huge);
    EXPECT_EQ(compiler.compile(path, first), nullptr);
    EXPECT_TRUE(log.contains("larger than"));

    std::string deep;
    // An unclosed block by itself still compiles to a property, so the null result comes from the
    // 1000 levels of nesting.
    for (int i = 0; i < 1000; ++i)
        deep += "b {\n";
    EXPECT_EQ(compiler.compileText(deep, "deep.pu", first), nullptr);
    EXPECT_EQ(compiler.getCompiledNodes("deep.pu"), nullptr);
    EXPECT_TRUE(log.contains("deep.pu is not compiled"));
}
