/*
 * Feeds small texts to ge::Properties through a temporary file and checks the tree of namespaces
 * and properties that results. Loading parses the lines and then merges each parent into the
 * namespaces that inherit from it; variables are looked up only when a value is read, and typed
 * getters convert the stored string at that point. Iteration uses cursors kept inside each object,
 * so the order of the getNext calls matters. A test owns just the object that load returns;
 * namespaces reached through it are plain pointers that are not freed.
 */
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Properties.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using ge::Properties;
using Type = ge::Properties::Type;

namespace {

// Gives each test an empty directory of its own and removes it afterwards.
class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("ge-props-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Loads the text through a file, as materials are loaded.
    std::unique_ptr<Properties> load(const std::string& text, const std::string& nsPath = "")
    {
        const auto path = dir / "test.material";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read. Binary mode keeps the line breaks as given.
        std::ofstream(path, std::ios::binary) << text;
        // The namespace path is appended as it stands, so it has to bring its own '#', as in
        // "#m/t/p". The result is null when the path matches nothing.
        return std::unique_ptr<Properties>(Properties::createNonRefCounted(path.string() + nsPath));
    }
    static std::vector<std::string> propertyNames(Properties* p)
    {
        std::vector<std::string> names;
        // Starts from the first property wherever earlier calls left the cursor.
        p->rewind();
        while (const char* n = p->getNextProperty())
            names.push_back(n);
        return names;
    }

    std::filesystem::path dir;
};

TEST_F(PropertiesTest, NamespacesPropertiesAndTypes)
{
    auto root = load("material m\n{\n    diffuse = 1,0,0\n}\n");
    ASSERT_TRUE(root);
    Properties* m = root->getNextNamespace();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getNamespace(), "material");
    EXPECT_STREQ(m->getId(), "m");
    EXPECT_STREQ(m->getString("diffuse"), "1,0,0");
    EXPECT_EQ(m->getType("diffuse"), Type::VECTOR3);
    EXPECT_EQ(root->getNextNamespace(), nullptr);

    // The type follows from the text alone. A second dot, an exponent or a lone minus sign makes
    // it a string, and a comma list has a type of its own only with 2, 3, 4 or 16 parts.
    struct {
        const char* value;
        Type type;
    } types[] = {{"-1.5", Type::NUMBER},      {"1.2.3", Type::STRING},
                 {"1e5", Type::STRING},       {"7", Type::NUMBER},
                 {"1,2", Type::VECTOR2},      {"1,2,3,4", Type::VECTOR4},
                 {"a,b,c,d,e", Type::STRING}, {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", Type::MATRIX},
                 {"text", Type::STRING},      {"-", Type::STRING}};
    for (const auto& t : types) {
        // The same property is overwritten each time, so its type must come from the current value
        // and not from an earlier one.
        m->setString("v", t.value);
        EXPECT_EQ(m->getType("v"), t.type) << t.value;
    }
    EXPECT_EQ(m->getType("absent"), Type::NONE);
}

TEST_F(PropertiesTest, LineForms)
{
    auto root = load("technique t : base {\n"
                     "  pass p { }\n"
                     "  x = a = b\n"
                     "  key\n"
                     "  key2 value here\n"
                     "  key3 a:b\n"
                     "  // comment = 1\n"
                     "  /* one line */\n"
                     "  hidden = 1\n"
                     "  still hidden\n"
                     "  */\n"
                     "  after = 2\n"
                     "}\n"
                     "tail = 3\n");
    ASSERT_TRUE(root);
    // The parent "base" is not defined in this text; the namespace loads without it.
    Properties* t = root->getNamespace("t");
    ASSERT_NE(t, nullptr);
    Properties* p = t->getNamespace("p");
    ASSERT_NE(p, nullptr) << "a namespace opened and closed on one line";
    EXPECT_TRUE(propertyNames(p).empty());
    // Only the first '=' separates name and value. Without one, the name ends at the first blank,
    // as key2 shows.
    EXPECT_STREQ(t->getString("x"), "a = b");
    EXPECT_STREQ(t->getString("key"), "");
    EXPECT_STREQ(t->getString("key2"), "value here");
    // A colon ends the value on a line without '=', so "a:b" reads as "a".
    EXPECT_STREQ(t->getString("key3"), "a");
    // A block comment runs until a later line closes it. The closing mark on its opening line does
    // not count, so the lines up to the separate closing mark are skipped.
    EXPECT_FALSE(t->exists("hidden"));
    EXPECT_FALSE(t->exists("comment"));
    EXPECT_STREQ(t->getString("after"), "2");
    EXPECT_STREQ(root->getString("tail"), "3");
    EXPECT_FALSE(root->exists(nullptr));
}

TEST_F(PropertiesTest, EmptyValueDoesNotLoseTheRestOfTheBlock)
{
    auto root = load("a {\n  name =\n  next = 1\n  = orphan\n  b {\n    c = 2\n  }\n}\nafter = 3\n");
    ASSERT_TRUE(root);
    // The block has a type name but no id, so the second argument asks for a match on the name.
    Properties* a = root->getNamespace("a", true);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->exists("name"));
    EXPECT_STREQ(a->getString("name"), "");
    EXPECT_STREQ(a->getString("next"), "1");
    // The line "= orphan" has no name; it must neither end the block nor hide what follows.
    EXPECT_NE(a->getNamespace("b", true), nullptr);
    EXPECT_FALSE(root->exists("next")) << "the block's lines stay in the block";
    EXPECT_STREQ(root->getString("after"), "3");
}

TEST_F(PropertiesTest, Variables)
{
    auto root = load("${c} = 1,1,1\nm {\n  color = ${c}\n  missing = ${nope}\n}\n");
    ASSERT_TRUE(root);
    Properties* m = root->getNextNamespace();
    EXPECT_STREQ(m->getString("color"), "1,1,1");
    // The property exists, but its variable is not defined anywhere, so the caller's default is
    // returned.
    EXPECT_STREQ(m->getString("missing", "dflt"), "dflt");
    EXPECT_STREQ(m->getString("${c}"), "1,1,1");
    // An assignment looks outward for an existing definition first. c is found at the root and
    // changes there, while local is found nowhere and so is created in m, out of the root's sight.
    m->setVariable("c", "0,0,0");
    EXPECT_STREQ(root->getVariable("c"), "0,0,0") << "the outermost definition changes";
    m->setVariable("local", "x");
    EXPECT_EQ(root->getVariable("local"), nullptr);
    EXPECT_STREQ(m->getVariable("local"), "x");

    // A namespace picked by path is a copy without variables.
    auto picked = load("${c} = 1,1,1\nmat m {\n  color = ${c}\n}\n", "#m");
    ASSERT_TRUE(picked);
    // The text ${c} was copied unresolved, and the copy has nothing to look it up in.
    EXPECT_STREQ(picked->getString("color", "dflt"), "dflt");
}

TEST_F(PropertiesTest, NamespacePaths)
{
    const std::string text = "material m {\n technique t {\n  pass p {\n   a = 1\n  }\n }\n}\n";
    // Each part of the path is an id matched one level further down: m, then t, then p.
    auto p = load(text, "#m/t/p");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->getNamespace(), "pass");
    EXPECT_EQ(p->getInt("a"), 1);
    EXPECT_EQ(load(text, "#m/x"), nullptr);
    EXPECT_EQ(load(text, "#p"), nullptr) << "each level searches only direct children";
    EXPECT_EQ(Properties::createNonRefCounted(""), nullptr);
    // An empty file is valid and gives a root with no content, unlike the empty path above, which
    // gives null.
    auto empty = load("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getNextNamespace(), nullptr);
}

TEST_F(PropertiesTest, InheritanceCopiesOverridesAndMerges)
{
    auto root = load("material parent {\n"
                     "  a = 1\n"
                     "  b = 2\n"
                     "  technique t {\n    x = 1\n    y = 1\n  }\n"
                     "}\n"
                     "material child : parent {\n"
                     "  b = 20\n"
                     "  c = 30\n"
                     "  technique t {\n    y = 2\n  }\n"
                     "  technique extra {\n  }\n"
                     "}\n");
    ASSERT_TRUE(root);
    Properties* child = root->getNamespace("child");
    ASSERT_NE(child, nullptr);
    // Inherited properties come first and keep their places: b is overridden where the parent had
    // it, and c is added at the end.
    EXPECT_EQ(propertyNames(child), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_STREQ(child->getString("b"), "20");
    // Both namespaces have a child t, and the two are merged: x comes from the parent, and y = 2
    // replaces the inherited 1.
    Properties* t = child->getNamespace("t", false, false);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getString("x"), "1");
    EXPECT_STREQ(t->getString("y"), "2");
    EXPECT_NE(child->getNamespace("extra"), nullptr);
    // The merge works on copies, so the parent's own t keeps its value.
    EXPECT_STREQ(root->getNamespace("parent")->getNamespace("t")->getString("y"), "1");
}

TEST_F(PropertiesTest, InheritanceCyclesEndAndKeepTheirOwnValues)
{
    auto root = load("m a : b {\n  x = 1\n}\nm b : a {\n  y = 2\n}\nm self : self {\n  z = 3\n}\n"
                     "m c : d {\n}\nm d : e {\n}\nm e : c {\n  w = 4\n}\n");
    ASSERT_TRUE(root);
    // Following a to b and back to a must stop, yet a still receives y from b. In the longer ring,
    // c gets w from e by way of d.
    EXPECT_STREQ(root->getNamespace("a")->getString("x"), "1");
    EXPECT_STREQ(root->getNamespace("a")->getString("y"), "2");
    EXPECT_STREQ(root->getNamespace("self")->getString("z"), "3");
    EXPECT_STREQ(root->getNamespace("c")->getString("w"), "4");

    // A parent that lies inside the namespace that inherits from it.
    auto nested = load("m outer : inner {\n  q = 1\n  m inner {\n    r = 2\n  }\n}\n");
    ASSERT_TRUE(nested);
    // The parent is also a child of the namespace that copies it, so the copy must not go on into
    // its own result.
    EXPECT_STREQ(nested->getNamespace("outer")->getString("r"), "2");
    EXPECT_STREQ(nested->getNamespace("outer")->getString("q"), "1");
}

// Nesting is bounded: the text below a too-deep namespace is ignored.
TEST_F(PropertiesTest, DeepNestingEndsTheParse)
{
    // None of these namespaces is closed. A parser that recursed once for each of the 150000
    // levels without a limit would run out of stack.
    std::string text;
    for (int i = 0; i < 150000; ++i)
        text += "a{\n";
    auto root = load("m top {\n  x = 1\n}\n" + text);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->getNamespace("top")->getString("x"), "1");
    int depth = 0;
    // Each step goes one level down, so the count is the depth that was kept. The bounds below
    // leave room for the exact limit to change.
    for (Properties* p = root.get(); (p = p->getNamespace("a", true, false));)
        ++depth;
    EXPECT_GT(depth, 100);
    EXPECT_LT(depth, 200);
}

// Each namespace inherits once, so a long chain (and a fan of namespaces
// inheriting its end) costs what it produces.
TEST_F(PropertiesTest, InheritanceChainsResolveOnce)
{
    // Namespace k adds one property and one child to what it inherits, so the last of the chain
    // holds 300 of each. Copying from parents that are already resolved takes 1 + 2 + ... + 299 =
    // 44850 property copies for the chain and 50 * 300 = 15000 for the fan.
    const int chain = 300, fan = 50;
    std::string text = "n a0 {\n  p0 = 0\n  n x0 {\n  }\n}\n";
    for (int k = 1; k < chain; ++k) {
        const std::string i = std::to_string(k), prev = std::to_string(k - 1);
        text += "n a" + i + " : a" + prev + " {\n  p" + i + " = " + i + "\n  n x" + i + " {\n  }\n}\n";
    }
    for (int k = 0; k < fan; ++k)
        text += "n f" + std::to_string(k) + " : a" + std::to_string(chain - 1) + " {\n}\n";
    auto root = load(text);
    ASSERT_TRUE(root);
    // Checks the end of the chain and the first and last namespaces of the fan, which add nothing
    // and must hold exactly what the chain's end holds.
    for (const std::string& id : {"a" + std::to_string(chain - 1), std::string("f0"), "f" + std::to_string(fan - 1)}) {
        SCOPED_TRACE(id);
        Properties* last = root->getNamespace(id.c_str(), false, false);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(propertyNames(last).size(), static_cast<std::size_t>(chain));
        EXPECT_STREQ(last->getString("p0"), "0");
        EXPECT_STREQ(last->getString("p299"), "299");
        int children = 0;
        for (last->rewind(); last->getNextNamespace();)
            ++children;
        EXPECT_EQ(children, chain);
    }
}

// Copies beyond what the text's size can justify stop the inheritance.
TEST_F(PropertiesTest, InheritanceCopiesAreBounded)
{
    // About 76 KB of text asks for 3000 * 2000 = 6 million property copies, so a small file could
    // otherwise take up a great deal of memory.
    std::string text = "n big {\n";
    for (int i = 0; i < 2000; ++i)
        text += "  p" + std::to_string(i) + " = 1\n";
    text += "}\n";
    const int fan = 3000;
    for (int i = 0; i < fan; ++i)
        text += "n f" + std::to_string(i) + " : big {\n}\n";
    auto root = load(text);
    ASSERT_TRUE(root);
    // Namespaces resolved before the limit is reached get the full set.
    EXPECT_EQ(propertyNames(root->getNamespace("f0")).size(), 2000u);
    int inherited = 0;
    for (int i = 0; i < fan; ++i)
        inherited += root->getNamespace(("f" + std::to_string(i)).c_str(), false, false)->exists("p0");
    // Past the limit a namespace still exists but lacks its parent's properties. The test asks
    // only that some inherit and some do not, so the exact limit can change.
    EXPECT_GT(inherited, 100);
    EXPECT_LT(inherited, fan);
}

TEST_F(PropertiesTest, TypedReadings)
{
    auto root = load("n {\n"
                     "  i = 42\n  f = 2.5\n  l = 1234567890123\n  t = true\n  T = TRUE\n  bad = abc\n"
                     "  v2 = 1,2\n  v3 = 1,2,3\n  v4 = 1,2,3,4\n"
                     "  m = 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1\n"
                     "  rot = 0,0,1,90\n  c3 = #FF8000\n  c4 = #FF000080\n  short = #F00\n"
                     "}\n");
    Properties* n = root->getNextNamespace();
    EXPECT_EQ(n->getInt("i"), 42);
    EXPECT_FLOAT_EQ(n->getFloat("f"), 2.5f);
    EXPECT_EQ(n->getLong("l"), 1234567890123L);
    // Text that is not a number reads as 0, the same as a missing property, so a caller cannot
    // tell the two apart by the value.
    EXPECT_EQ(n->getInt("bad"), 0);
    EXPECT_EQ(n->getInt("absent"), 0);
    EXPECT_TRUE(n->getBool("t"));
    // Only the lower-case word counts as true. The default serves a missing property, not an
    // unrecognised value, so this is false despite the default of true.
    EXPECT_FALSE(n->getBool("T", true));
    EXPECT_TRUE(n->getBool("absent", true));

    ge::Vec2 v2;
    ge::Vec3 v3;
    ge::Vec4 v4;
    EXPECT_TRUE(n->getVec2("v2", &v2));
    EXPECT_EQ(v2.y, 2.0f);
    EXPECT_TRUE(n->getVec3("v3", &v3));
    EXPECT_EQ(v3.z, 3.0f);
    EXPECT_TRUE(n->getVec4("v4", &v4));
    EXPECT_EQ(v4.w, 4.0f);
    // Two parts cannot fill three components. The failed read also clears the target, which held
    // (1, 2, 3) before.
    EXPECT_FALSE(n->getVec3("v2", &v3));
    EXPECT_EQ(v3, ge::Vec3(0, 0, 0));

    ge::Mat4 m;
    EXPECT_TRUE(n->getMat4("m", &m));
    EXPECT_EQ(m.m[12], 5.0f) << "storage order";
    // A failed matrix read resets the target to the identity, not to zeros.
    EXPECT_FALSE(n->getMat4("v4", &m));
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[0], 1.0f);

    ge::Quaternion q;
    // The value is the axis followed by an angle in degrees. 90 degrees gives a half angle of pi /
    // 4, so z and w are both about 0.7071.
    EXPECT_TRUE(n->getQuaternionFromAxisAngle("rot", &q));
    EXPECT_NEAR(q.z, std::sin(3.14159265f / 4), 1e-5);
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 4), 1e-5);
    EXPECT_FALSE(n->getQuaternionFromAxisAngle("v3", &q));
    EXPECT_TRUE(q.isIdentity());

    // Two hexadecimal digits make one channel: 80 is 128, read as 128 / 255. In the eight-digit
    // form alpha comes last.
    EXPECT_TRUE(n->getColor("c3", &v3));
    EXPECT_FLOAT_EQ(v3.y, 128 / 255.0f);
    EXPECT_TRUE(n->getColor("c4", &v4));
    EXPECT_EQ(v4.x, 1.0f);
    EXPECT_NEAR(v4.w, 0.50196f, 1e-5);
    // The three-digit form is not accepted, and the target is cleared.
    EXPECT_FALSE(n->getColor("short", &v4));
    EXPECT_EQ(v4.x, 0.0f);
    // The number of digits must fit the target, so a colour with alpha is refused for three
    // components.
    EXPECT_FALSE(n->getColor("c4", &v3));
}

TEST_F(PropertiesTest, EveryTruncationLoads)
{
    // The text combines a variable, a block comment, two namespaces that inherit from each other,
    // an opening brace on its own line and a namespace closed on its opening line. Cutting it
    // after every character, from nothing up to the whole text, ends the input inside each of
    // these forms.
    const std::string text = "${v} = 1\n/* c\n*/\nm a : b {\n  x = ${v}\n  t t {\n    y 2\n  }\n  p p { }\n}\n"
                             "m b : a\n{\n  z = 3\n}\n";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        auto root = load(text.substr(0, n));
        ASSERT_TRUE(root) << n;
    }
}

TEST_F(PropertiesTest, CursorsAndSetString)
{
    auto root = load("a = 1\nb = 2\nn1 {\n}\nn2 {\n}\n");
    EXPECT_FALSE(root->setString(nullptr, "x")) << "cursor past the end";
    EXPECT_STREQ(root->getNextProperty(), "a");
    // Without a name, the property under the cursor is read; with a null name, setString below
    // writes to that same one.
    EXPECT_STREQ(root->getString(), "1");
    EXPECT_TRUE(root->setString(nullptr, "10"));
    EXPECT_STREQ(root->getString("a"), "10");
    EXPECT_STREQ(root->getNextProperty(), "b");
    EXPECT_EQ(root->getNextProperty(), nullptr);
    EXPECT_STREQ(root->getNextProperty(), "a") << "after the end the cursor starts over";
    // A name not present yet is added, and a null value is stored as an empty string.
    EXPECT_TRUE(root->setString("c", nullptr));
    EXPECT_STREQ(root->getString("c"), "");
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "n1");
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "n2");
    EXPECT_EQ(root->getNextNamespace(), nullptr);
    root->rewind();
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "n1");
}

} // namespace
