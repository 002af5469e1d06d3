// The translator framework: value readers and property checks as tables, the
// routing of blocks by class and parent class, and a kind registered as a
// table entry (factory + property table) translated from a script end to end.
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUScriptKeywords.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/particle3d/PUKindTranslator.h"
#include "engine/particle3d/PUProperty.h"
#include "engine/particle3d/PUScriptLoader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

using namespace ge;

namespace {

// Sets the text directly instead of compiling it, so the tables can feed the readers an empty
// string or a leading space exactly as written.
std::unique_ptr<PUAtomAbstractNode> atom(const std::string& text)
{
    auto node = std::make_unique<PUAtomAbstractNode>(nullptr);
    node->value = text;
    return node;
}

// The one property of a one-line block body.
struct OneProperty {
    // Wraps the line in a block named b, compiles it, and keeps the first child of the first
    // top-level node. Neither the casts nor the front() calls are checked, so the line has to
    // compile to at least one property.
    explicit OneProperty(const std::string& line)
    {
        bool first = false;
        nodes = compiler.compileText("b {\n" + line + "\n}", "property.pu", first);
        auto* block = static_cast<PUObjectAbstractNode*>(nodes->front());
        property = block->children.front();
    }
    // Kept as a member so the compiler lives as long as the node pointers taken from its result,
    // which nothing here frees.
    PUScriptCompiler compiler;
    const PUAbstractNodeList* nodes = nullptr;
    PUAbstractNode* property = nullptr;
};

// Depth-first search that tests an object before its children and returns the first match. It
// compares the block's name and not its class, so "system s" is found as "s", and names have to be
// unique within a script for the result to be clear.
PUObjectAbstractNode* findObject(const PUAbstractNodeList& nodes, const std::string& name)
{
    for (PUAbstractNode* node : nodes) {
        if (node->type != ANT_OBJECT)
            continue;
        auto* object = static_cast<PUObjectAbstractNode*>(node);
        if (object->name == name)
            return object;
        // Only a hit ends the search here; a null result from one subtree lets the loop go on to
        // the next sibling.
        if (PUObjectAbstractNode* found = findObject(object->children, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Reads each text as float, int and unsigned, and checks both the returned flag and the output.
// The three readers can disagree on one text, so each has its own expected columns.
TEST(PUScriptTranslatorValues, ScalarReadersFollowTheNumberConversions)
{
    // Reading stops at the first character that doesn't fit, so "2abc" gives 2. "1e999" overflows
    // as a float, yet the integer readers stop at the "e" and give 1. Unsigned reads wrap
    // negatives: "-1" becomes 4294967295. "2147483648" is one past INT_MAX, so int refuses it
    // while unsigned accepts it.
    const struct {
        const char* text;
        bool floatRead;
        float floatValue;
        bool intRead;
        int intValue;
        bool uintRead;
        unsigned uintValue;
    } cases[] = {
        {"3.75", true, 3.75f, true, 3, true, 3u},
        {"2abc", true, 2.0f, true, 2, true, 2u},
        {" 7", true, 7.0f, true, 7, true, 7u},
        {"-1", true, -1.0f, true, -1, true, 4294967295u},
        {"abc", false, 0, false, 0, false, 0},
        {"", false, 0, false, 0, false, 0},
        {"1e999", false, 0, true, 1, true, 1u},
        {"nan", false, 0, false, 0, false, 0},
        {"-inf", false, 0, false, 0, false, 0},
        {"99999999999", true, 99999999999.0f, false, 0, false, 0},
        {"-2147483648", true, -2147483648.0f, true, INT_MIN, true, 2147483648u},
        {"2147483648", true, 2147483648.0f, false, 0, true, 2147483648u},
        {"4294967296", true, 4294967296.0f, false, 0, false, 0},
    };
    for (const auto& c : cases) {
        const auto node = atom(c.text);
        // The starting values -5 and 5 match no accepted row, so they show both that a successful
        // read wrote its output and that a refused one left it alone.
        float f = -5.0f;
        int i = -5;
        unsigned u = 5;
        EXPECT_EQ(PUScriptTranslator::getFloat(node.get(), &f), c.floatRead) << c.text;
        EXPECT_EQ(f, c.floatRead ? c.floatValue : -5.0f) << c.text;
        EXPECT_EQ(PUScriptTranslator::getInt(node.get(), &i), c.intRead) << c.text;
        EXPECT_EQ(i, c.intRead ? c.intValue : -5) << c.text;
        EXPECT_EQ(PUScriptTranslator::getUInt(node.get(), &u), c.uintRead) << c.text;
        EXPECT_EQ(u, c.uintRead ? c.uintValue : 5u) << c.text;
    }
}

// The boolean reader's return value says whether the node was an atom, not whether its text was a
// boolean word. Only the exact text "true" yields true; "True", "1" and "true " are read
// successfully as false.
TEST(PUScriptTranslatorValues, BooleansAndStringsNeedAnAtom)
{
    const struct {
        const char* text;
        bool value;
    } booleans[] = {{"true", true}, {"True", false}, {"1", false}, {"false", false}, {"true ", false}};
    for (const auto& c : booleans) {
        const auto node = atom(c.text);
        // Starts as the opposite of the expected value, so a reader that returned true without
        // writing anything would fail the next check.
        bool value = !c.value;
        EXPECT_TRUE(PUScriptTranslator::getBoolean(node.get(), &value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // A property node is not an atom, so the boolean and string readers must refuse it, and the
    // string must keep its old contents.
    PUPropertyAbstractNode property(nullptr);
    bool flag = true;
    std::string text = "kept";
    EXPECT_FALSE(PUScriptTranslator::getBoolean(&property, &flag));
    EXPECT_FALSE(PUScriptTranslator::getString(&property, &text));
    // With both pointers null, the node has to be refused before anything is written through the
    // output.
    EXPECT_FALSE(PUScriptTranslator::getFloat(nullptr, nullptr));
    EXPECT_EQ(text, "kept");
}

TEST(PUScriptTranslatorValues, VectorReadersWriteComponentByComponent)
{
    // Script order for a quaternion is w x y z, so 1 2 3 4 must arrive as w=1, x=2 and z=4.
    OneProperty quaternion("q 1 2 3 4");
    const auto& values = static_cast<PUPropertyAbstractNode*>(quaternion.property)->values;
    Quaternion q;
    ASSERT_TRUE(PUScriptTranslator::getQuaternion(values.begin(), values.end(), &q));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 2.0f);
    EXPECT_EQ(q.z, 4.0f);

    // The bad second value stops the read after x has been stored: the vector goes from (9, 9, 9)
    // to (1, 9, 9). Unlike the scalar readers, a vector reader that returns false may have changed
    // its output.
    OneProperty broken("v 1 x 3");
    const auto& brokenValues = static_cast<PUPropertyAbstractNode*>(broken.property)->values;
    Vec3 v(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(PUScriptTranslator::getVector3(brokenValues.begin(), brokenValues.end(), &v));
    EXPECT_EQ(v, Vec3(1.0f, 9.0f, 9.0f));

    // Two values for a four-component vector: the reader must stop at the end iterator and report
    // failure, leaving z at 7.
    OneProperty shortLine("v 1 2");
    const auto& shortValues = static_cast<PUPropertyAbstractNode*>(shortLine.property)->values;
    Vec4 four(7.0f, 7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(PUScriptTranslator::getVector4(shortValues.begin(), shortValues.end(), &four));
    EXPECT_EQ(four.z, 7.0f);
}

// Checks values against a property kind without storing them. Scalar kinds want exactly one value
// and inherit the scalar readers' leniency: "x" passes as a boolean, 1.5 as an int and -1 as an
// unsigned. The colour check counts values without requiring numbers, so "a b c" passes while two
// or five values fail.
TEST(PUScriptTranslatorValues, PropertyChecksByKind)
{
    const struct {
        const char* line;
        std::uint32_t kind;
        bool accepted;
    } cases[] = {
        {"p 1", VAL_REAL, true},
        {"p x", VAL_REAL, false},
        {"p 1 2", VAL_REAL, false},
        {"p x", VAL_BOOL, true},
        {"p -1", VAL_UINT, true},
        {"p 1.5", VAL_INT, true},
        {"p a", VAL_STRING, true},
        {"p a b", VAL_STRING, false},
        {"p 1", VAL_VECTOR2, false},
        {"p 1 2", VAL_VECTOR2, true},
        {"p 1 2 3", VAL_VECTOR2, false},
        {"p 1 2", VAL_VECTOR3, false},
        {"p 1 2 3", VAL_VECTOR3, true},
        {"p 1 2 3 4", VAL_VECTOR3, false},
        {"p 1 x 3", VAL_VECTOR3, false},
        {"p 1 2 3 4", VAL_VECTOR4, true},
        {"p a b c", VAL_COLOUR, true},
        {"p 1 2", VAL_COLOUR, false},
        {"p 1 2 3 4 5", VAL_COLOUR, false},
        {"p 1 2 3 4", VAL_QUATERNION, true},
        {"p 1 2 3", VAL_QUATERNION, false},
        {"p x y z", VAL_ANY, true},
    };
    for (const auto& c : cases) {
        // Every check gets a null compiler, so refusing a line must not depend on having one to
        // report to.
        OneProperty property(c.line);
        EXPECT_EQ(PUScriptTranslator::validateProperty(nullptr, property.property, "p", c.kind), c.accepted)
            << c.line << " as kind " << c.kind;
    }

    PUPropertyAbstractNode empty(nullptr);
    // A property without values fails for each kind, VAL_ANY included. The loop steps through the
    // numeric range from VAL_REAL to VAL_ANY, so a kind numbered outside it would not be covered.
    for (std::uint32_t kind = VAL_REAL; kind <= VAL_ANY; ++kind)
        EXPECT_FALSE(PUScriptTranslator::validateProperty(nullptr, &empty, "p", kind)) << kind;
    // A maximum of zero accepts the empty property, whereas hasValues needs at least one value.
    EXPECT_TRUE(PUScriptTranslator::hasAtMostValues(nullptr, &empty, "p", 0));
    EXPECT_FALSE(PUScriptTranslator::hasValues(nullptr, &empty, "p"));

    // A string property whose value is itself a property passes the check but does not read.
    PUPropertyAbstractNode outer(nullptr);
    outer.values.push_back(new PUPropertyAbstractNode(&outer));
    EXPECT_TRUE(PUScriptTranslator::validateProperty(nullptr, &outer, "p", VAL_STRING));
    std::string text;
    EXPECT_FALSE(PUScriptTranslator::getString(outer.values.front(), &text));
    // Both bounds are inclusive: one value lies within 1 to 1 but falls short of 2 to 3.
    EXPECT_TRUE(PUScriptTranslator::hasValueCountInRange(nullptr, &outer, "p", 1, 1));
    EXPECT_FALSE(PUScriptTranslator::hasValueCountInRange(nullptr, &outer, "p", 2, 3));
}

// Component property tables and keyword tables read their values through one
// reader: a line is accepted or refused alike, and reads the same value.
TEST(PUScriptTranslatorValues, ComponentTablesAndKeywordTablesReadAlike)
{
    // Static so that the setter lambda below can write to it without a capture. It therefore
    // outlives each row and has to be reset before the next one.
    static PUValue stored;
    // An empty object is enough, because the setter ignores its target and stores the value in the
    // static instead.
    struct Target : Ref {};
    // Builds a table entry for the keyword "p" with the given kind. The setter accepts whatever it
    // receives, so a refusal can only come from reading the value.
    const auto row = [](PUValue::Kind kind) {
        return PUProperty{"p", kind,
                          [](Ref&, const PUValue& value) {
                              stored = value;
                              return true;
                          },
                          nullptr};
    };
    // Each row pairs a component-table kind with the keyword kind that must accept or refuse the
    // same line. The expected quaternion is in x y z w order, so the script's 1 2 3 4 becomes (2,
    // 3, 4, 1). A four-component colour needs all four numbers here, and several words are joined
    // by single spaces.
    const struct {
        const char* line;
        PUValue::Kind kind;
        std::uint32_t keywordKind;
        bool accepted;
        Vec4 read; // the real in x, or the vector
        const char* word;
    } cases[] = {
        {"p 1.5", PUValue::Kind::REAL, VAL_REAL, true, Vec4(1.5f, 0, 0, 0), ""},
        {"p 1 2", PUValue::Kind::REAL, VAL_REAL, false, Vec4(), ""},
        {"p 2", PUValue::Kind::DYNAMIC, VAL_REAL, true, Vec4(2, 0, 0, 0), ""},
        {"p x", PUValue::Kind::DYNAMIC, VAL_REAL, false, Vec4(), ""},
        {"p 3", PUValue::Kind::UNSIGNED, VAL_UINT, true, Vec4(3, 0, 0, 0), ""},
        {"p 1 2 3", PUValue::Kind::VEC3, VAL_VECTOR3, true, Vec4(1, 2, 3, 0), ""},
        {"p 1 2", PUValue::Kind::VEC3, VAL_VECTOR3, false, Vec4(), ""},
        {"p 1 2 3 4", PUValue::Kind::VEC3, VAL_VECTOR3, false, Vec4(), ""},
        {"p 1 2 3 4", PUValue::Kind::VEC4, VAL_COLOUR, true, Vec4(1, 2, 3, 4), ""},
        {"p 1 2 3", PUValue::Kind::VEC4, VAL_COLOUR, false, Vec4(), ""},
        {"p 1 2 3 4", PUValue::Kind::QUATERNION, VAL_QUATERNION, true, Vec4(2, 3, 4, 1), ""},
        {"p 1 2 3", PUValue::Kind::QUATERNION, VAL_QUATERNION, false, Vec4(), ""},
        {"p true", PUValue::Kind::BOOL, VAL_BOOL, true, Vec4(), ""},
        {"p true false", PUValue::Kind::BOOL, VAL_BOOL, false, Vec4(), ""},
        {"p a", PUValue::Kind::WORD, VAL_WORDS, true, Vec4(), "a"},
        {"p a b c", PUValue::Kind::WORD, VAL_WORDS, true, Vec4(), "a b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        OneProperty line(c.line);
        const auto* property = static_cast<const PUPropertyAbstractNode*>(line.property);
        const PUPropertyTable table{row(c.kind)};
        Target target;
        // Clears the previous row's result, so a setter that never ran cannot pass on a leftover
        // value.
        stored = PUValue();
        EXPECT_EQ(applyPUTableProperty(table, property, target), c.accepted);
        PUScriptValue value;
        EXPECT_EQ(readPUScriptValue(nullptr, property, c.keywordKind, &value), c.accepted);
        if (!c.accepted)
            continue;
        // The kind decides which member holds the result: single numbers are in real, flags in
        // boolean, text in word. The default case takes the vector and quaternion kinds, which are
        // compared as a whole through vec4.
        switch (c.kind) {
        case PUValue::Kind::REAL:
        case PUValue::Kind::DYNAMIC:
        case PUValue::Kind::UNSIGNED: EXPECT_EQ(stored.real, c.read.x); break;
        case PUValue::Kind::BOOL: EXPECT_TRUE(stored.boolean); break;
        case PUValue::Kind::WORD:
            EXPECT_EQ(stored.word, c.word);
            EXPECT_EQ(value.text, c.word);
            break;
        default: EXPECT_EQ(stored.vec4, c.read);
        }
    }
}

// Fills every slot with its own plain translator, so the pointer returned for a block identifies
// the slot it was routed to.
TEST(PUTranslateManagerRouting, BlocksRouteByClassAndParentClass)
{
    PUTranslateManager manager;
    PUScriptTranslator* slots[PUTranslateManager::SLOT_COUNT];
    for (std::size_t slot = 0; slot < PUTranslateManager::SLOT_COUNT; ++slot) {
        auto translator = std::make_unique<PUScriptTranslator>();
        // The raw pointer has to be taken before the move, since the manager owns the translator
        // afterwards.
        slots[slot] = translator.get();
        manager.setTranslator(static_cast<PUTranslateManager::Slot>(slot), std::move(translator));
    }
    PUScriptCompiler compiler;
    bool first = false;
    // Places the same classes under different parents. The block names are unique because
    // findObject looks nodes up by name alone.
    const PUAbstractNodeList* nodes = compiler.compileText(R"(
system s {
  technique t {
    renderer r {}
    emitter e {}
    affector a {}
    behaviour b {}
    observer o {
      handler h {}
    }
    handler h2 {}
    technique inner {}
  }
  material m {}
}
alias al {
  technique t2 {}
  handler h3 {}
}
technique top {}
material mtop {}
System caps {}
)",
                                                           "routes.pu", first);
    ASSERT_NE(nodes, nullptr);
    // Lies outside the slot indexes, and marks blocks that must get no translator.
    const int none = -1;
    // A technique routes inside a system or an alias, but not at top level or inside another
    // technique. A handler needs an observer or an alias as parent, so h2, directly under a
    // technique, gets nothing. Materials route both at top level and inside a system. Class names
    // are case-sensitive, so "System caps" gets nothing, and an alias block has no translator
    // itself.
    const struct {
        const char* name;
        int slot;
    } cases[] = {
        {"s", PUTranslateManager::SYSTEM},
        {"t", PUTranslateManager::TECHNIQUE},
        {"r", PUTranslateManager::RENDERER},
        {"e", PUTranslateManager::EMITTER},
        {"a", PUTranslateManager::AFFECTOR},
        {"b", PUTranslateManager::BEHAVIOUR},
        {"o", PUTranslateManager::OBSERVER},
        {"h", PUTranslateManager::EVENT_HANDLER},
        {"h2", none},
        {"inner", none},
        {"m", PUTranslateManager::MATERIAL},
        {"al", none},
        {"t2", PUTranslateManager::TECHNIQUE},
        {"h3", PUTranslateManager::EVENT_HANDLER},
        {"top", none},
        {"mtop", PUTranslateManager::MATERIAL},
        {"caps", none},
    };
    for (const auto& c : cases) {
        PUObjectAbstractNode* node = findObject(*nodes, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(manager.getTranslator(node), c.slot == none ? nullptr : slots[c.slot]) << c.name;
    }
    // A node that is not an object, or no node at all, must yield null rather than a default
    // translator.
    PUAtomAbstractNode notAnObject(nullptr);
    EXPECT_EQ(manager.getTranslator(&notAnObject), nullptr);
    EXPECT_EQ(manager.getTranslator(nullptr), nullptr);
}

namespace {

// Stand-ins for runtime objects: a technique holding emitters of two kinds.
struct TestEmitter : Ref {
    std::string type;
    std::string name;
    Vec4 colour;
    // Raised once for each emission_rate block that the family's childObject hook claims.
    int dynamicBlocks = 0;
    // Starts true so that the script's "enabled false" makes a visible change.
    bool enabled = true;
    float width = 0.0f;
    Vec3 direction;
    // Shared by several kinds: point_rate and shared_rate assign it, while CountingTranslator uses
    // it as a line counter.
    std::uint32_t rate = 0;
};
// Adds a field the base lacks, so the Box setters can only work on an object that the Box factory
// made.
struct TestBoxEmitter : TestEmitter {
    float depth = 0.0f;
};
struct TestTechnique : Ref {
    std::string name;
    std::vector<TestEmitter*> emitters;
    // Gives back the reference that the adopt hook retained for each emitter in the list.
    ~TestTechnique() override
    {
        for (TestEmitter* emitter : emitters)
            emitter->release();
    }
};
struct TestSystem : Ref {
    std::vector<TestTechnique*> techniques;
    // Releases each technique's creation reference, which buildTechnique handed over to this list.
    ~TestSystem() override
    {
        for (TestTechnique* technique : techniques)
            technique->release();
    }
};

// A kind with a translator of its own rather than a keyword table: counts the lines it is given.
struct CountingTranslator : PUScriptTranslator {
    bool translateChildProperty(PUScriptCompiler*, PUAbstractNode* node) override
    {
        // The emitter is found through the context of the enclosing block, so that context must
        // already be set when the block's lines are translated. Any other context makes the line
        // count as untranslated.
        auto* emitter = dynamic_cast<TestEmitter*>(node->parent->context);
        if (!emitter)
            return false;
        ++emitter->rate;
        return true;
    }
};

// Runtime factories hand out autoreleased objects; what adopts them retains them.
template <class T>
TestEmitter* make()
{
    // Returns the base type whatever T is, so the factories of all kinds share one signature.
    auto* emitter = new T();
    // The pool takes over the creation reference. An emitter that no technique retains is
    // destroyed when the pool is cleared.
    emitter->autorelease();
    return emitter;
}

// Built once, on the first call, and kept for the whole process. Families hold a plain pointer to
// it, so it must outlive them.
PUTypeRegistry<TestEmitter>& emitterRegistry()
{
    static PUTypeRegistry<TestEmitter> registry = [] {
        PUTypeRegistry<TestEmitter> made;
        using V = PUScriptValue;
        // Kinds are entries: a factory and a property table each.
        made.add<TestEmitter>("Point", &make<TestEmitter>,
                              {{"point_rate", VAL_UINT, [](TestEmitter& e, const V& v) { e.rate = v.uinteger; }}});
        // Registered with the derived type, so the setters receive a TestBoxEmitter and can reach
        // both the inherited width and its own depth.
        made.add<TestBoxEmitter>(
            "Box", &make<TestBoxEmitter>,
            {{puKeyword(PUKeyword::box_width), VAL_REAL, [](TestBoxEmitter& e, const V& v) { e.width = v.real; }},
             {puKeyword(PUKeyword::box_depth), VAL_REAL, [](TestBoxEmitter& e, const V& v) { e.depth = v.real; }}});
        // Has a property table but no factory: a translator can be looked up for it, while create
        // returns null.
        made.add<TestEmitter>("Shared", nullptr,
                              {{"shared_rate", VAL_UINT, [](TestEmitter& e, const V& v) { e.rate = v.uinteger; }}});
        // Supplies a translator object where the other entries give a property table.
        made.add("Counting", &make<TestEmitter>, std::make_unique<CountingTranslator>());
        return made;
    }();
    return registry;
}

// The emitter family as a configuration of the one kind translator.
PUKindFamily<TestEmitter> emitterFamily()
{
    using V = PUScriptValue;
    PUKindFamily<TestEmitter> family;
    family.registry = &emitterRegistry();
    // These keywords work for any kind with a property table, in addition to its own: the script
    // sets direction on a Box and enabled on a Point.
    family.common = {
        {puKeyword(PUKeyword::enabled), VAL_BOOL, [](TestEmitter& e, const V& v) { e.enabled = v.boolean; }},
        {puKeyword(PUKeyword::direction), VAL_VECTOR3,
         [](TestEmitter& e, const V& v) { e.direction = Vec3(v.vector.x, v.vector.y, v.vector.z); }},
        {puKeyword(PUKeyword::colour), VAL_COLOUR, [](TestEmitter& e, const V& v) { e.colour = v.vector; }},
    };
    // Type and name are recorded in any case, but only a TestTechnique parent takes the emitter
    // into its list.
    family.adopt = [](Ref* parent, TestEmitter& emitter, const std::string& type, const std::string& name) {
        emitter.type = type;
        emitter.name = name;
        if (auto* technique = dynamic_cast<TestTechnique*>(parent)) {
            // Balances the release in the technique's destructor; without it the list would point
            // to a destroyed emitter once the pool is cleared.
            emitter.retain();
            technique->emitters.push_back(&emitter);
        }
    };
    // Returning true claims the nested block. Only the class emission_rate is claimed, and its
    // contents, such as "min 1", are not read here.
    family.childObject = [](PUScriptCompiler*, PUAbstractNode* child, TestEmitter& emitter) {
        if (static_cast<PUObjectAbstractNode*>(child)->cls != puKeyword(PUKeyword::emission_rate))
            return false;
        ++emitter.dynamicBlocks;
        return true;
    };
    return family;
}

class TestEmitterTranslator : public PUKindTranslator<TestEmitter> {
public:
    TestEmitterTranslator() : PUKindTranslator<TestEmitter>(emitterFamily()) {}
    void reportUnexpectedProperty(PUScriptCompiler*, PUAbstractNode* node) override
    {
        unexpected.push_back(static_cast<PUPropertyAbstractNode*>(node)->name);
    }
    // Collects names in script order across all emitter blocks, as one translator instance serves
    // them all.
    std::vector<std::string> unexpected;
};

// Makes a technique only under a TestSystem and returns null for any other parent.
Ref* buildTechnique(Ref* parent, const PUTechniqueSettings& settings)
{
    auto* system = dynamic_cast<TestSystem*>(parent);
    if (!system)
        return nullptr;
    auto* technique = new TestTechnique();
    technique->name = settings.name;
    // No retain here: the list takes over the reference from new, so the returned pointer is
    // merely borrowed from the system.
    system->techniques.push_back(technique);
    return technique;
}

// Installs the stand-in translators in the process-wide manager for one test.
struct InstalledTranslators {
    // Keeps a raw pointer before handing ownership to the manager. It stays valid until the
    // destructor empties the slot, so the test can still read the recorded names after
    // translation.
    InstalledTranslators()
    {
        auto made = std::make_unique<TestEmitterTranslator>();
        emitters = made.get();
        PUTranslateManager::Instance()->setTranslator(PUTranslateManager::EMITTER, std::move(made));
        PUTechniqueTranslator::setBuilder(&buildTechnique);
    }
    ~InstalledTranslators()
    {
        PUTranslateManager::Instance()->setTranslator(PUTranslateManager::EMITTER, nullptr);
        PUTechniqueTranslator::setBuilder(nullptr);
    }
    TestEmitterTranslator* emitters;
};

} // namespace

TEST(PUTypeRegistry, KindsAreTableEntriesTranslatedFromAScript)
{
    // Must exist before translation starts and outlast the checks on the recorded names, since its
    // destructor drops the emitter translator.
    InstalledTranslators installed;
    PUScriptCompiler compiler;
    bool first = false;
    // Five emitter blocks cover the cases: Box mixes valid, refused and foreign lines, Point uses
    // its own and a common keyword, Shared has no factory, Counting has its own translator, and
    // Missing is not registered.
    const PUAbstractNodeList* nodes = compiler.compileText(R"(
system demo {
  technique fire {
    emitter Box flame {
      colour 1 0 0
      colour 0 1 0 1
      emission_rate dyn_random {
        min 1
      }
      box_width 2.5
      box_depth 4
      box_width wide
      direction 0 1 0
      point_rate 7
      Box_width 9
    }
    emitter Point {
      point_rate 12
      enabled false
      box_width 3
    }
    emitter Shared {
      shared_rate 3
    }
    emitter Counting {
      anything 1
      else 2
    }
    emitter Missing {
      rate 1
    }
  }
}
)",
                                                           "kinds.pu", first);
    ASSERT_NE(nodes, nullptr);
    auto* system = new TestSystem();
    PUTranslateManager::Instance()->translateParticleSystem(system, nodes);

    ASSERT_EQ(system->techniques.size(), 1u);
    const TestTechnique* technique = system->techniques.front();
    EXPECT_EQ(technique->name, "fire");
    // Box, Point and Counting are adopted in script order. Shared and Missing make no object, so
    // they leave no gap in the list.
    ASSERT_EQ(technique->emitters.size(), 3u);

    auto* box = dynamic_cast<TestBoxEmitter*>(technique->emitters[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 2.5f); // "wide" is refused and changes nothing
    EXPECT_EQ(box->depth, 4.0f);
    EXPECT_EQ(box->direction, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(box->rate, 0u); // another kind's keyword
    EXPECT_EQ(box->name, "flame");
    EXPECT_EQ(box->colour, Vec4(0.0f, 1.0f, 0.0f, 1.0f)); // three values are refused
    // The nested emission_rate block went to the childObject hook, not to a property setter.
    EXPECT_EQ(box->dynamicBlocks, 1);

    const TestEmitter* point = technique->emitters[1];
    EXPECT_EQ(point->type, "Point");
    EXPECT_EQ(point->rate, 12u);
    EXPECT_FALSE(point->enabled);

    EXPECT_EQ(technique->emitters[2]->type, "Counting");
    // One count for each of the two lines, "anything 1" and "else 2", whatever their names or
    // values.
    EXPECT_EQ(technique->emitters[2]->rate, 2u);

    // Refused values and other kinds' keywords reach the unexpected-property hook.
    const std::vector<std::string> unexpected = {"box_width", "point_rate", "Box_width", "box_width"};
    // Traced through the script: Box reports the unreadable "box_width wide", then point_rate,
    // then Box_width, whose capital matches no keyword; Point then reports box_width. The refused
    // three-value colour is not in the list, nor are lines from Shared, Counting or Missing.
    EXPECT_EQ(installed.emitters->unexpected, unexpected);
    EXPECT_EQ(installed.emitters->getObject(), nullptr); // the last block's kind makes nothing
    EXPECT_EQ(emitterRegistry().create("Shared"), nullptr);
    EXPECT_NE(emitterRegistry().getTranslator("Shared"), nullptr);
    // Kind names are matched by case, so "box" does not find "Box".
    EXPECT_EQ(emitterRegistry().getTranslator("box"), nullptr);
    // Drops the system, its techniques and their hold on the emitters, so the pointers used above
    // must not be read after this.
    system->release();
    // The pool still holds each emitter's creation reference; clearing it destroys them within
    // this test.
    PoolManager::getInstance()->getCurrentPool()->clear();
}
