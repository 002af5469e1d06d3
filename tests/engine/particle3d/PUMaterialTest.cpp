// Material scripts into materials: each pass and texture-unit keyword as a
// table of lines and the field they set, the cache's first-wins rule, and the
// folder walk, which loads ".material" files and never leaves its folder.
#include "engine/foundation/Director.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

using namespace ge;

namespace {

// %g drops trailing zeros, so 1.0f prints as "1" and 0.25f as "0.25". The expected strings in the
// tables are written in that short form. Four floats take at most 12 characters each, which fits
// the buffer with the spaces between them.
std::string text(const Vec4& v)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g %g %g %g", v.x, v.y, v.z, v.w);
    return buffer;
}

// The digits come without a "0x" prefix and without padding: 0x812f becomes "812f" and zero
// becomes "0". The table's blend and wrap strings follow that form.
std::string hex(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

// Flattens a material into named strings so that one table can check settings of different types.
// A row whose field name is not a key here would read an empty string from the map and fail its
// comparison, since no row expects an empty value.
std::map<std::string, std::string> fields(const PUMaterial& m)
{
    // The shininess is cut to its first four characters, so 16 ("16.000000") reads "16.0", 5 reads
    // "5.00" and 0 reads "0.00". Expected strings have to use the cut form.
    return {
        {"lighting", m.lightingEnabled ? "on" : "off"},
        {"ambient", text(m.ambientColor)},
        {"diffuse", text(m.diffuseColor)},
        {"specular", text(m.specularColor) + " / " + std::to_string(m.shininess).substr(0, 4)},
        {"emissive", text(m.emissiveColor)},
        {"blend", hex(m.blendFunc.src) + " " + hex(m.blendFunc.dst)},
        {"depth", std::string(m.depthTest ? "test" : "-") + (m.depthWrite ? " write" : " -")},
        {"texture", m.textureFile},
        {"wrap", hex(m.wrapMode)},
    };
}

// Translates a material script text into a cache of its own.
struct Translated {
    // Runs the two steps by hand: compile the text to nodes, then translate the nodes into the
    // cache. When compiling gives no nodes the cache stays empty, so a test notices through a null
    // getMaterial() and has to check for it before reading the material.
    explicit Translated(const std::string& script, const std::string& name = "case.material")
    {
        ge::test::keepAsFuzzSeed("pu-material", script);
        bool first = false;
        const PUAbstractNodeList* nodes = compiler.compileText(script, name, first);
        if (nodes)
            PUTranslateManager::Instance()->translateMaterialSystem(&cache, nodes);
    }
    // Declared before the cache, which is built with this compiler's address; members are
    // destroyed in reverse, so the cache goes first. The compiler also keeps the node tree
    // readable by script name after translation.
    PUScriptCompiler compiler;
    PUMaterialCache cache{&compiler};
};

// Puts the lines inside one pass of one technique of a material named "m". An empty string gives
// an empty pass, which the first rows use to read the defaults.
std::string passScript(const std::string& lines)
{
    return "material m {\n technique {\n  pass {\n" + lines + "\n  }\n }\n}\n";
}

} // namespace

TEST(PUMaterialTranslator, PassAndTextureUnitKeywordsSetTheirField)
{
    // Values are matched by exact case and an unknown one changes nothing: after "lighting off",
    // "lighting On" leaves it off. A colour needs four numbers, so "ambient 0.5 0.25 1" keeps 1 1
    // 1 1. Specular is laxer: missing or unreadable numbers become 0, and a sixth value is
    // ignored.
    const struct {
        // One blend factor alone replaces the source and keeps the destination: after "add" (1 1),
        // "src_colour" gives 300 1. Two words set both factors, so "alpha_blend one" gives 302 1.
        // With three words the first counts as a blend type again, giving 302 303.
        const char* lines;
        // A key of the map that fields() returns. Rows may use it to look at a setting the script
        // should not reach, as in the last two, where "lighting off" inside a texture unit or a
        // nested pass leaves the lighting on.
        const char* field;
        // Blend and wrap values are hexadecimal, and a blend is the source followed by the
        // destination.
        const char* expected;
    } cases[] = {
        {"", "blend", "1 0"},
        {"", "wrap", "812f"},
        {"lighting off", "lighting", "off"},
        {"lighting off\nlighting On", "lighting", "off"},
        {"ambient 0.5 0.25 1 0", "ambient", "0.5 0.25 1 0"},
        {"ambient 0.5 0.25 1", "ambient", "1 1 1 1"},
        {"diffuse 1 0 0 1", "diffuse", "1 0 0 1"},
        {"diffuse 1 0 x 1", "diffuse", "1 1 1 1"},
        {"emissive 0 0 1 1", "emissive", "0 0 1 1"},
        {"specular 1 2 3 4 16 99", "specular", "1 2 3 4 / 16.0"},
        {"specular 0.5 0.25 1", "specular", "0.5 0.25 1 0 / 0.00"},
        {"specular 1 x 3 4 5", "specular", "1 0 3 4 / 5.00"},
        {"scene_blend add", "blend", "1 1"},
        {"scene_blend alpha_blend", "blend", "302 303"},
        {"scene_blend colour_blend", "blend", "300 301"},
        {"scene_blend modulate", "blend", "306 0"},
        {"scene_blend add\nscene_blend replace", "blend", "1 0"},
        {"scene_blend add\nscene_blend src_colour", "blend", "300 1"},
        {"scene_blend dest_colour", "blend", "306 0"},
        {"scene_blend one zero", "blend", "1 0"},
        {"scene_blend add\nscene_blend one zero", "blend", "1 0"},
        {"scene_blend alpha_blend one", "blend", "302 1"},
        {"scene_blend alpha_blend dest_colour", "blend", "302 306"},
        {"scene_blend alpha_blend one zero", "blend", "302 303"},
        {"scene_blend Add", "blend", "1 0"},
        {"depth_check off", "depth", "- write"},
        {"depth_write off", "depth", "test -"},
        {"depth_check off on", "depth", "test write"},
        {"texture_unit {\n texture fire.png extra\n}", "texture", "fire.png"},
        {"texture_unit {\n texture \"with space.png\"\n}", "texture", "with space.png"},
        {"texture_unit {\n tex_address_mode repeat\n}", "wrap", "2901"},
        {"texture_unit {\n tex_address_mode mirror\n}", "wrap", "8370"},
        {"texture_unit {\n tex_address_mode repeat\n tex_address_mode clamp\n}", "wrap", "812f"},
        {"texture_unit {\n tex_address_mode wrap\n}", "wrap", "812f"},
        {"texture_unit {\n lighting off\n}", "lighting", "on"},
        {"pass {\n lighting off\n}", "lighting", "on"},
    };
    // Every row needs a cache of its own. All rows name their material "m" and a cache keeps the
    // first material of a name, so with a shared one the later rows would be checked against the
    // first row's result.
    for (const auto& c : cases) {
        Translated translated(passScript(c.lines));
        PUMaterial* material = translated.cache.getMaterial("m");
        // Stops before the dereference below when the script gave no material, and names the row's
        // lines in the failure.
        ASSERT_NE(material, nullptr) << c.lines;
        EXPECT_EQ(fields(*material)[c.field], c.expected) << c.lines;
    }
}

TEST(PUMaterialTranslator, LaterTechniquesAndPassesOverwriteOnlyWhatTheySet)
{
    // All passes write into the same material in the order of the script. The first sets lighting,
    // diffuse and blend; the second replaces the diffuse alone; the second technique replaces the
    // blend alone. What a pass doesn't mention survives from the earlier ones.
    Translated translated(R"(
material layered {
  technique {
    pass {
      lighting off
      diffuse 1 0 0 1
      scene_blend add
    }
    pass {
      diffuse 0 1 0 1
    }
  }
  technique {
    pass {
      scene_blend alpha_blend
    }
  }
  pass {
    diffuse 0 0 1 1
  }
  lighting on
}
)");
    PUMaterial* material = translated.cache.getMaterial("layered");
    ASSERT_NE(material, nullptr);
    // Still off from the first pass: no later pass mentions lighting, and the "lighting on" placed
    // directly in the material block has no effect.
    EXPECT_FALSE(material->lightingEnabled);
    EXPECT_EQ(text(material->diffuseColor), "0 1 0 1"); // a pass outside a technique is ignored
    // The first technique's "add" had set the source to 1; the second technique's alpha_blend
    // overwrote it.
    EXPECT_EQ(material->blendFunc.src, 0x302u);
    // The file name is the one handed to compileText(), here the default of Translated.
    EXPECT_EQ(material->fileName, "case.material");
}

TEST(PUMaterialTranslator, EveryRootBlockIsAMaterialAndTheFirstNameWins)
{
    // The type word in front of a block doesn't matter, so "anything spark" gives a material too.
    // A block without a name gets the empty name, and the second such block is refused like any
    // other duplicate.
    Translated translated(R"(
material glow {
  technique { pass { lighting off } }
}
anything spark {}
material glow {
  technique { pass { scene_blend add } }
}
material {}
material {}
import x from "y.material"
loose_property 1
)");
    // Glow, spark and the unnamed one. The repeated "glow" and the repeated unnamed block are
    // refused, and neither the import nor the loose property makes a material.
    EXPECT_EQ(translated.cache.getMaterialCount(), 3u);
    PUMaterial* glow = translated.cache.getMaterial("glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_FALSE(glow->lightingEnabled);
    EXPECT_EQ(glow->blendFunc.src, 1u);
    // This is the line that tells the two "glow" blocks apart: "add" would have given a
    // destination of 1, while the source is 1 in both cases.
    EXPECT_EQ(glow->blendFunc.dst, 0u);
    EXPECT_NE(translated.cache.getMaterial("spark"), nullptr);
    EXPECT_NE(translated.cache.getMaterial(""), nullptr);
    EXPECT_EQ(translated.cache.getMaterial("Glow"), nullptr);

    // The refused second "glow" left no pointer to itself in the tree.
    const PUAbstractNodeList* nodes = translated.compiler.getCompiledNodes("case.material");
    for (const PUAbstractNode* node : *nodes)
        if (node->type == ANT_OBJECT)
            EXPECT_TRUE(node->context == nullptr || node->context == glow ||
                        node->context == translated.cache.getMaterial("spark") ||
                        node->context == translated.cache.getMaterial(""));
}

TEST(PUMaterialCacheTest, EmptyCacheAndNullMaterials)
{
    PUMaterialCache cache;
    EXPECT_EQ(cache.getMaterial(""), nullptr);
    EXPECT_EQ(cache.getMaterial("any"), nullptr);
    EXPECT_FALSE(cache.addMaterial(nullptr));
    auto* material = new PUMaterial();
    material->name = "kept";
    EXPECT_TRUE(cache.addMaterial(material));
    // One reference belongs to whoever called new and one to the cache. The release() below gives
    // back the first, and the cache's own keeps the object alive, so the pointer may still be
    // compared and read afterwards.
    EXPECT_EQ(material->getReferenceCount(), 2u);
    material->release();
    EXPECT_EQ(cache.getMaterial("kept"), material);
}

class PUMaterialFolderTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }

    std::string material(const std::string& name)
    {
        // The text is a complete script, so several can be joined with + to put more than one
        // material into a file.
        return "material " + name + " {\n technique {\n  pass {\n   scene_blend add\n  }\n }\n}\n";
    }

    ge::test::ScratchFolder root{"pu-materials"};
    // A second folder that is not below root, so that a link from root to it leads out of the
    // walked tree.
    ge::test::ScratchFolder outside{"pu-outside"};
    PUScriptCompiler compiler;
    PUMaterialCache cache{&compiler};
};

TEST_F(PUMaterialFolderTest, WalkLoadsMaterialScriptsBelowTheFolder)
{
    root.write("a.material", material("first") + material("shared"));
    // Covers two things at once: the walk goes down more than one level, and the extension matches
    // in any case.
    root.write("deep/er/b.MATERIAL", material("upper"));
    root.write("c.material.bak", material("backup"));
    root.write("d.txt", material("text"));
    // An unclosed block must not make the walk report failure or keep it from loading the other
    // scripts.
    root.write("e.material", "material broken {\n technique {");
    root.write("f.material", "// nothing here\n");

    EXPECT_TRUE(cache.loadMaterialsFromSearchPaths(root.path()));
    EXPECT_NE(cache.getMaterial("first"), nullptr);
    EXPECT_NE(cache.getMaterial("upper"), nullptr);
    EXPECT_EQ(cache.getMaterial("backup"), nullptr);
    EXPECT_EQ(cache.getMaterial("text"), nullptr);
    // The count is compared with itself after the second walk, so the test doesn't depend on
    // whether the unclosed script yields a material.
    const std::size_t loaded = cache.getMaterialCount();

    // Walking again compiles nothing new: every script is translated once.
    EXPECT_TRUE(cache.loadMaterialsFromSearchPaths(root.path()));
    EXPECT_EQ(cache.getMaterialCount(), loaded);
    EXPECT_FALSE(cache.loadMaterialsFromSearchPaths(root.file("missing")));
    // An existing path that is a file rather than a folder is refused in the same way as a missing
    // one.
    EXPECT_FALSE(cache.loadMaterialsFromSearchPaths(root.file("d.txt")));
}

// Pipes and devices are not scripts: opening a pipe would wait for a writer.
TEST_F(PUMaterialFolderTest, WalkPassesOverPipes)
{
    root.write("a.material", material("first"));
    // The name ends in ".material", so the extension check alone would let the pipe through. If
    // the walk did open it, the test would hang rather than fail.
    ASSERT_EQ(mkfifo(root.file("pipe.material").c_str(), 0600), 0);
    EXPECT_TRUE(cache.loadMaterialsFromSearchPaths(root.path()));
    EXPECT_NE(cache.getMaterial("first"), nullptr);
}

TEST_F(PUMaterialFolderTest, WalkFollowsNoLinkOutOfTheFolder)
{
    root.write("inside.material", material("inside"));
    // The ".txt" name keeps the walk from loading this file directly, so finding "linkedinside"
    // later proves that it came in through the alias link.
    root.write("sub/linked-target.txt", material("linkedinside"));
    const std::string secret = outside.write("secret.material", material("secret"));
    outside.write("dir/other.material", material("other"));

    ASSERT_EQ(symlink(secret.c_str(), root.file("secret.material").c_str()), 0);
    // Links the whole outside folder, whereas the link above points at a single file. The script
    // "other" lies one folder deeper, so it would appear if the walk entered the link.
    ASSERT_EQ(symlink(outside.path().c_str(), root.file("outdir").c_str()), 0);
    ASSERT_EQ(symlink(root.file("sub/linked-target.txt").c_str(), root.file("alias.material").c_str()), 0);
    // A link to the folder itself must not loop.
    ASSERT_EQ(symlink(root.path().c_str(), root.file("sub/loop").c_str()), 0);

    // Returning at all shows that the loop link was not followed without end.
    EXPECT_TRUE(cache.loadMaterialsFromSearchPaths(root.path()));
    EXPECT_NE(cache.getMaterial("inside"), nullptr);
    EXPECT_NE(cache.getMaterial("linkedinside"), nullptr);
    EXPECT_EQ(cache.getMaterial("secret"), nullptr);
    EXPECT_EQ(cache.getMaterial("other"), nullptr);
}

TEST_F(PUMaterialFolderTest, LoadingTheSameScriptTwiceAddsItsMaterialsOnce)
{
    const std::string first = root.write("one.material", material("glow"));
    const std::string second = root.write("two.material", material("glow") + material("extra"));
    EXPECT_TRUE(cache.loadMaterials(first));
    // A repeated load still counts as success; it merely adds nothing.
    EXPECT_TRUE(cache.loadMaterials(first));
    EXPECT_EQ(cache.getMaterialCount(), 1u);
    PUMaterial* glow = cache.getMaterial("glow");
    EXPECT_TRUE(cache.loadMaterials(second));
    // The same pointer as before: the "glow" of the second script was refused rather than put in
    // place of the first. Its neighbour "extra" is still added, so one duplicate doesn't reject
    // the rest of a script.
    EXPECT_EQ(cache.getMaterial("glow"), glow);
    EXPECT_EQ(cache.getMaterial("glow")->fileName, first);
    EXPECT_EQ(cache.getMaterialCount(), 2u);
    EXPECT_FALSE(cache.loadMaterials(root.file("none.material")));
}

TEST_F(PUMaterialFolderTest, FixtureScriptsLoad)
{
    const char* data = std::getenv("GE_TEST_DATA");
    // The variable may be unset, and a std::string must not be built from a null pointer. The
    // fallback is a relative path, so it works when the tests run from the folder that holds
    // tests/data.
    const std::string folder = std::string(data ? data : "tests/data") + "/particle3d/materials";
    ASSERT_TRUE(cache.loadMaterialsFromSearchPaths(folder));
    PUMaterial* flare = cache.getMaterial("fx/flare");
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->textureFile, "flare.png");
    EXPECT_EQ(flare->blendFunc.src, 1u);
    EXPECT_EQ(flare->blendFunc.dst, 1u);
    EXPECT_FALSE(flare->depthWrite);
    EXPECT_EQ(flare->wrapMode, 0x2901u);
    PUMaterial* smoke = cache.getMaterial("fx/smoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->blendFunc.src, 0x302u);
    EXPECT_EQ(smoke->blendFunc.dst, 0x303u);
    EXPECT_FALSE(smoke->lightingEnabled);
}
