// Scripts from outside: cut-off comments and quotes, unbalanced braces, deep
// nesting, self-imports, base cycles, out-of-range numbers and raw bytes all
// compile and translate to a result or to nothing, never to a crash or hang.
#include "engine/foundation/Director.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/engine/particle3d/PUScriptDump.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace ge;

namespace {

// Without GE_TEST_DATA the path is relative, so the tests must then run from the folder that holds
// tests/data. A value of /x gives /x/particle3d.
std::string dataFolder()
{
    const char* data = std::getenv("GE_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/particle3d";
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, with no line ending conversion. A file that
    // cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compiles the text and runs it through the material translator and the
// technique translator of every technique block; the compiled tree's text form.
std::string survive(const std::string& text, const std::string& name)
{
    ge::test::keepAsFuzzSeed("pu-script", text);
    ge::test::keepAsFuzzSeed("pu-material", text);
    PUScriptCompiler compiler;
    // The cache holds a pointer to the compiler, so it is declared second and destroyed first.
    PUMaterialCache cache(&compiler);
    bool first = false;
    const PUAbstractNodeList* nodes = compiler.compileText(text, name, first);
    if (!nodes)
        return "null";
    PUTranslateManager::Instance()->translateMaterialSystem(&cache, nodes);
    PUTechniqueTranslator techniques;
    for (PUAbstractNode* node : *nodes) {
        // Only object nodes can be cast to read children; a root property or atom is skipped.
        if (node->type != ANT_OBJECT)
            continue;
        // Children are passed on whatever their type, so the translator also meets properties and
        // atoms where a technique is expected.
        for (PUAbstractNode* child : static_cast<PUObjectAbstractNode*>(node)->children)
            techniques.translate(&compiler, child);
        // Copying and deleting at once runs the clone and destructor code on the odd trees too.
        delete node->clone();
    }
    return pu_dump::abstract(nodes);
}

class PUScriptHostileTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
};

} // namespace

TEST_F(PUScriptHostileTest, MalformedTextsGiveAResultOrNothing)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "technique t {\n";
    // The text is a std::string so that the NUL row can give its length of 12; built from a plain
    // literal, it would stop after "system". In the base cycle row just the colon is left as a
    // value, and neither emitter gains children from the other.
    const struct {
        const char* name;
        std::string text;
        const char* tree; // null: any tree
    } cases[] = {
        {"unterminated block comment", "system a {\n /* open", "system(a {)"},
        {"unterminated quote", "system a \"open {\n}", "system(a)"},
        {"only closing braces", "}}}}", "} | } | } | }"},
        {"only opening braces", "{{{{", "null"},
        {"opening braces after a name", "system a {{{{", nullptr},
        {"colon with nothing after it", "emitter a :", "emitter(a :)"},
        {"directives cut short", "import a from", "null"},
        {"deep nesting", deep, "null"},
        {"base cycle is not followed", "emitter A : B {}\nemitter B : A {}", "emitter[A]<:>{} | emitter[B]<:>{}"},
        {"NUL bytes", std::string("system\0a {\0}", 12), nullptr},
    };
    for (const auto& c : cases) {
        const std::string tree = survive(c.text, c.name);
        // Rows with a null tree have still been run through survive; just the comparison is left
        // out.
        if (c.tree)
            EXPECT_EQ(tree, c.tree) << c.name;
    }
}

TEST_F(PUScriptHostileTest, FixtureScriptsSurvive)
{
    LogCapture log;
    // A missing folder makes the iterator throw, which fails the test. The order of the files is
    // unspecified, so the log is checked once after the loop.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder() + "/hostile")) {
        const std::string path = entry.path().string();
        survive(readFile(path), path);
    }
    EXPECT_TRUE(log.contains("Exception")); // the unterminated quote said so
}

TEST_F(PUScriptHostileTest, OutOfRangeNumbersAreRefused)
{
    PUScriptCompiler compiler;
    PUMaterialCache cache(&compiler);
    bool first = false;
    // One more brace is added to the file's text before compiling, because a block left open
    // becomes a property and not an object.
    const PUAbstractNodeList* nodes =
        compiler.compileText(readFile(dataFolder() + "/hostile/material-unclosed.material") + "}\n", "unclosed", first);
    ASSERT_NE(nodes, nullptr);
    PUTranslateManager::Instance()->translateMaterialSystem(&cache, nodes);
    PUMaterial* material = cache.getMaterial("m");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->ambientColor, Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(material->specularColor, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(material->shininess, 0.0f);
    EXPECT_EQ(material->textureFile, "");

    const std::string technique = readFile(dataFolder() + "/hostile/templates-and-numbers.pu");
    // A different name keeps this list apart from the one stored under "unclosed".
    nodes = compiler.compileText(technique, "numbers", first);
    ASSERT_NE(nodes, nullptr);
    // The last root is taken, so whatever stands before it in the file is ignored. Its first child
    // must be the technique.
    auto* system = static_cast<PUObjectAbstractNode*>(nodes->back());
    PUTechniqueTranslator translator;
    translator.translate(&compiler, system->children.front());
    const PUTechniqueSettings& settings = translator.getSettings();
    // An empty optional means that no value was accepted, which a stored zero could not tell
    // apart.
    EXPECT_FALSE(settings.visualParticleQuota.has_value());
    EXPECT_FALSE(settings.position.has_value());
    EXPECT_FALSE(settings.defaultWidth.has_value());
    // The name is still taken while the settings around it are refused. The fallback makes a
    // missing name a failed comparison and not an exception.
    EXPECT_EQ(settings.materialName.value_or(""), "missing/material");
    EXPECT_FALSE(settings.blendFunc.has_value());
}

TEST_F(PUScriptHostileTest, ASelfImportIsReadOnce)
{
    PUScriptCompiler compiler;
    bool first = false;
    const std::string path = dataFolder() + "/hostile/self-import.pu";
    const PUAbstractNodeList* nodes = compiler.compile(path, first);
    ASSERT_NE(nodes, nullptr);
    // The import stays in the tree as a plain property, and the system after it appears once.
    EXPECT_EQ(pu_dump::abstract(nodes), "import(self hostile/self-import.pu) | system[s]<:>{technique[t]<:>{}}");
    // The script names itself by a shorter string than the path compiled here, so a second read
    // through the import would have left an entry under that string.
    EXPECT_EQ(compiler.getCompiledNodes("hostile/self-import.pu"), nullptr);
}

TEST_F(PUScriptHostileTest, RandomBytesSurvive)
{
    // The fixed seed and plain remainders, in place of library distributions, give the same texts
    // on every run and platform.
    std::mt19937 random(1234);
    const std::string alphabet = "{}:$\"\\/*\n\r\t abcmaterialtechniquepass0123456789.-e";
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 399, so empty texts can occur.
        std::string text(random() % 400, ' ');
        // About one character in four is a raw byte from 0 to 255. The rest come from the script's
        // own signs and letters, which gets the text past the lexer more often.
        for (char& c : text)
            c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        // The result is dropped, since returning at all is what is tested. The round number in the
        // name tells the texts apart.
        survive(text, "random-" + std::to_string(round));
    }
}
