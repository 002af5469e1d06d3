// Outlets, callbacks, custom properties, listeners and nested documents: how
// a document is wired to the program around it, natively and for scripts.

#include "engine/editor-support/builder/BuilderFile.h"
#include "engine/editor-support/builder/BuiltinLoaders.h"
#include "engine/extensions/ControlButton.h"
#include "engine/extensions/ScrollView.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <map>
#include <vector>

using namespace ge;
using namespace ge::builder;
using namespace ge::test::builder;
using ge::test::ScratchFolder;

namespace {

// What the assigners, resolvers and listeners were asked.
struct Journal {
    std::vector<std::string> calls;
    // The answer a WiredNode gives when offered an outlet. False means it declines, and the reader
    // then turns to its fallback.
    bool assignerAnswer = true;
};

// A node class of the test's own that answers all three interfaces.
class WiredNode : public Node,
                  public BuilderMemberVariableAssigner,
                  public BuilderSelectorResolver,
                  public NodeLoaderListener {
public:
    // The journal is borrowed and must outlive the node. The node is autoreleased, so a caller
    // that keeps it needs a reference of its own.
    static WiredNode* create(Journal* journal)
    {
        auto* node = new WiredNode();
        node->_journal = journal;
        node->autorelease();
        return node;
    }
    bool assignMemberVariable(Ref* target, const char* name, Node* node) override
    {
        // Logged before the answer is looked at, so a declined outlet leaves a trace too.
        _journal->calls.push_back(std::string("root assigns ") + name);
        if (_journal->assignerAnswer)
            outlets[name] = node;
        return _journal->assignerAnswer;
    }
    bool assignCustomProperty(Ref*, const char* name, const Value& value) override
    {
        // The child count at the time of the call is logged, which shows whether properties arrive
        // before or after the children are attached.
        _journal->calls.push_back(std::string("custom ") + name + "=" + value.asString() + " children " +
                                  std::to_string(getChildrenCount()));
        return true;
    }
    MenuHandler resolveMenuItemHandler(Ref*, const char* name) override
    {
        // An unknown name gives null, which leaves the menu item without a handler.
        return std::string(name) == "onPlay" ? static_cast<MenuHandler>(&WiredNode::onPlay) : nullptr;
    }
    ControlHandler resolveControlHandler(Ref*, const char* name) override
    {
        return std::string(name) == "onPress" ? static_cast<ControlHandler>(&WiredNode::onPress) : nullptr;
    }
    KeyframeHandler resolveKeyframeCallback(Ref*, const char* name) override
    {
        return std::string(name) == "onBeat" ? static_cast<KeyframeHandler>(&WiredNode::onBeat) : nullptr;
    }
    void nodeLoaded(Node* node, NodeLoader*) override
    {
        // Also logs the child count, to show that a node is reported once its children are in
        // place.
        _journal->calls.push_back("loaded with children " + std::to_string(node->getChildrenCount()));
    }

    void onPlay(Ref*) { _journal->calls.push_back("play"); }
    void onPress(Ref*, extension::Control::EventType event)
    {
        _journal->calls.push_back("press " + std::to_string(static_cast<int>(event)));
    }
    void onBeat(Node*) { _journal->calls.push_back("beat"); }

    // Plain pointers without a reference, valid only as long as the document's nodes live.
    std::map<std::string, Node*> outlets;

private:
    Journal* _journal = nullptr;
};

// Makes WiredNodes that share one journal. It overrides just the creation of the node, so reading
// properties and children stays with the base class.
class WiredLoader : public NodeLoader {
public:
    static WiredLoader* create(Journal* journal)
    {
        auto* loader = new WiredLoader();
        loader->_journal = journal;
        loader->autorelease();
        return loader;
    }

protected:
    Node* newNode(Node*, BuilderReader*) override { return WiredNode::create(_journal); }
    Journal* _journal = nullptr;
};

// The fallback interfaces handed to the reader.
class Fallback : public BuilderMemberVariableAssigner, public NodeLoaderListener {
public:
    explicit Fallback(Journal* journal) : _journal(journal) {}
    bool assignMemberVariable(Ref* target, const char* name, Node*) override
    {
        // The target's type tells the two cases apart: in these documents it is a WiredNode when
        // the outlet is offered on behalf of the root.
        _journal->calls.push_back(std::string("fallback assigns ") + name +
                                  (dynamic_cast<WiredNode*>(target) ? " on the root" : " elsewhere"));
        return true;
    }
    bool assignCustomProperty(Ref*, const char* name, const Value&) override
    {
        _journal->calls.push_back(std::string("fallback custom ") + name);
        return true;
    }
    void nodeLoaded(Node* node, NodeLoader*) override
    {
        // Nodes are told apart by their tag, so a document has to give distinct tags to the nodes
        // it wants to follow.
        _journal->calls.push_back("fallback loaded " + std::to_string(node->getTag()));
    }

private:
    Journal* _journal;
};

// Takes the record by value and returns the changed copy, so calls can be nested inside a document
// literal. Target 1 is the document root and 2 the owner.
NodeRecord outlet(NodeRecord record, int target, const std::string& name)
{
    record.memberTarget = target;
    record.memberName = name;
    return record;
}

} // namespace

class BuilderTree : public BuilderFixture {
protected:
    void SetUp() override
    {
        // The base class is set up first. The library is retained because the readers a test makes
        // one after the other share it, and it has to last until TearDown.
        BuilderFixture::SetUp();
        _library = NodeLoaderLibrary::create();
        _library->retain();
        _library->registerBuiltinLoaders();
        _library->addLoader("Wired", WiredLoader::create(&journal));
    }
    void TearDown() override
    {
        // The base class cleans up while the library is still held; only then is it released.
        BuilderFixture::TearDown();
        _library->release();
    }
    // Replaces the fixture's reader with one that uses the library above. A test must fetch what
    // it needs from the old reader before calling this. Note the order: listener comes before
    // resolver here, but after it in the reader's constructor.
    BuilderReader* wiredReader(BuilderMemberVariableAssigner* assigner = nullptr,
                               NodeLoaderListener* listener = nullptr, BuilderSelectorResolver* resolver = nullptr)
    {
        if (_reader)
            _reader->release();
        _reader = new BuilderReader(_library, assigner, resolver, listener);
        return _reader;
    }

    Journal journal;
    NodeLoaderLibrary* _library = nullptr;
};

TEST_F(BuilderTree, OutletsGoToTheRootFirstAndTheFallbackWhenItDeclines)
{
    Fallback fallback(&journal);
    Document d;
    // The root is of the test's own class and can take outlets; its sprite is marked as outlet
    // "hero" for target 1, the root.
    d.root = node("Wired", {}, {outlet(node("GESprite"), 1, "hero")});
    wiredReader(&fallback);
    auto* root = dynamic_cast<WiredNode*>(read(d));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->outlets["hero"], root->getChildren().at(0));
    // The outlet is handed over before the root is reported as loaded. That report comes from the
    // root, which acts as its own listener; the fallback was given as assigner alone.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"root assigns hero", "loaded with children 1"}));

    journal.calls.clear();
    journal.assignerAnswer = false;
    // The same document is read again, with the root now declining. The fallback must be asked
    // second, and still with the root as the target.
    wiredReader(&fallback);
    ASSERT_NE(read(d), nullptr);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"root assigns hero", "fallback assigns hero on the root",
                                                       "loaded with children 1"}));
}

TEST_F(BuilderTree, OwnerOutletsAndTheListenerOfPlainNodes)
{
    Fallback fallback(&journal);
    // The owner writes to a journal of its own, so its calls don't mix with those of the listener.
    Journal ownerJournal;
    WiredNode* owner = WiredNode::create(&ownerJournal);
    Document d;
    NodeRecord child = outlet(node("GESprite", {integer(kInteger, "tag", 5)}), 2, "enemy");
    d.root = node("GENode", {integer(kInteger, "tag", 9)}, {child});
    // No assigner is passed: the outlet must reach the owner directly. The sprite and the root
    // implement no listener, which is why the fallback hears of both.
    wiredReader(nullptr, &fallback);
    Node* root = read(d, owner);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(owner->outlets["enemy"], root->getChildren().at(0));
    // Children are reported before their parent.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"fallback loaded 5", "fallback loaded 9"}));
}

TEST_F(BuilderTree, CustomPropertiesReachAnAssignerNodeBeforeItsChildren)
{
    Fallback fallback(&journal);
    Document d;
    // None of these names belongs to a built-in property, so they reach the node as custom ones.
    d.root = node("Wired", {integer(kInteger, "lives", 3), text(kString, "mood", "calm")},
                  {node("Wired", {flag("brave", true)})});
    wiredReader(&fallback);
    ASSERT_NE(read(d), nullptr);
    // The root gets its two properties in document order, while it has no children. Then the child
    // is read completely, and the root is reported last, with one child attached.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"custom lives=3 children 0", "custom mood=calm children 0",
                                                       "custom brave=true children 0", "loaded with children 0",
                                                       "loaded with children 1"}));

    // A plain node gets none, fallback or not.
    journal.calls.clear();
    Document plain;
    // The fallback's assignCustomProperty would log a call, so an empty journal proves that it
    // wasn't asked.
    plain.root = node("GENode", {integer(kInteger, "lives", 3)});
    wiredReader(&fallback);
    ASSERT_NE(read(plain), nullptr);
    EXPECT_TRUE(journal.calls.empty());
}

TEST_F(BuilderTree, MenuAndControlCallbacksResolveOnTheOwner)
{
    Journal ownerJournal;
    WiredNode* owner = WiredNode::create(&ownerJournal);
    LogCapture log;
    Document d;
    d.root = node("GENode", {},
                  {
                      node("GEMenuItemImage", {menuCallback("onPlay", 2)}),
                      node("GEMenuItemImage", {menuCallback("onUnknown", 2)}),
                      node("GEControlButton", {controlCallback("onPress", 2, 0x41)}),
                  });
    // The owner resolves "onPlay" and "onPress" but not "onUnknown". The third child binds its
    // control events with the mask 0x41, which is 0x01 and 0x40.
    Node* root = read(d, owner);
    ASSERT_NE(root, nullptr);
    dynamic_cast<MenuItem*>(root->getChildren().at(0))->activate();
    // This item has no handler, and activating it must do nothing.
    dynamic_cast<MenuItem*>(root->getChildren().at(1))->activate();
    auto* button = dynamic_cast<extension::ControlButton*>(root->getChildren().at(2));
    ASSERT_NE(button, nullptr);
    // Of the three events sent, 0x2 isn't in the mask 0x41. The handler therefore runs twice, with
    // 0x1 = 1 and 0x40 = 64, once per event and not with the combined value.
    button->sendActionsForControlEvents(0x1 | 0x2 | 0x40);
    EXPECT_EQ(ownerJournal.calls, (std::vector<std::string>{"play", "press 1", "press 64"}));
    // A name that can't be resolved is passed over without a log line.
    EXPECT_FALSE(log.contains("onUnknown"));
}

TEST_F(BuilderTree, ScriptControlledDocumentsCollectNamesInsteadOfBinding)
{
    Document d;
    d.scriptControlled = true;
    d.root = node("Wired", {},
                  {
                      outlet(node("GESprite"), 1, "title"),
                      outlet(node("GESprite"), 2, "hero"),
                      node("GEMenuItemImage", {menuCallback("onDoc", 1)}),
                      node("GEMenuItemImage", {menuCallback("onOwner", 2)}),
                      node("GEMenuItemImage", {menuCallback("onNobody", 3)}),
                      node("GEControlButton", {controlCallback("onThree", 3, 5)}),
                  });
    d.root.controllerName = "MainController";
    // The reader gets no assigner, resolver or listener. For a script-controlled document the
    // names have to be collected without them.
    wiredReader();
    Node* root = read(d);
    ASSERT_NE(root, nullptr);
    BuilderAnimationManager* manager = managerOf(root);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getDocumentControllerName(), "MainController");
    // Entries for target 1 go to the player of the document, those for target 2 to the reader.
    // "hero" must therefore be missing here.
    ASSERT_EQ(manager->getDocumentOutletNames().size(), 1u);
    EXPECT_EQ(manager->getDocumentOutletNames()[0].asString(), "title");
    // Names and nodes are kept in lists that run in step, so index 0 of both belongs to "title".
    EXPECT_EQ(manager->getDocumentOutletNodes().at(0), root->getChildren().at(0));
    EXPECT_EQ(manager->getDocumentCallbackNames()[0].asString(), "onDoc");
    // A menu callback has no event mask of its own and is listed with the value 1.
    EXPECT_EQ(manager->getDocumentCallbackControlEvents()[0].asInt(), 1);

    BuilderReader* reader = _reader;
    EXPECT_EQ(reader->getOwnerOutletNames()[0].asString(), "hero");
    EXPECT_EQ(reader->getOwnerOutletNodes().at(0), root->getChildren().at(1));
    const ValueVector names = reader->getOwnerCallbackNames();
    ASSERT_EQ(names.size(), 2u); // the menu callback of target 3 is recorded nowhere
    EXPECT_EQ(names[0].asString(), "onOwner");
    // The control callback for target 3 lands in the owner's list, unlike the menu callback with
    // the same target.
    EXPECT_EQ(names[1].asString(), "onThree");
    EXPECT_EQ(reader->getOwnerCallbackControlEvents()[0].asInt(), 1);
    // A control callback keeps the mask from the document, here 5.
    EXPECT_EQ(reader->getOwnerCallbackControlEvents()[1].asInt(), 5);
    // Index 1 is "onThree", which belongs to the sixth child, so at(5).
    EXPECT_EQ(reader->getOwnerCallbackNodes().at(1), root->getChildren().at(5));
    // No assigner was asked; the root's own listener still was.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"loaded with children 6"}));
    ASSERT_EQ(reader->getNodesWithAnimationManagers().size(), 1u);
    EXPECT_EQ(reader->getAnimationManagersForNodes().at(0), manager);
}

class BuilderNested : public BuilderTree {
protected:
    // Writes the document into the scratch folder under the name (.gebi).
    void save(const std::string& name, const Document& d) { folder.write(name + ".gebi", encode(d)); }
    // The root path is the scratch folder with a slash at its end, so the names of nested
    // documents are found among the files written by save.
    BuilderReader* nestedReader(NodeLoaderListener* listener = nullptr)
    {
        BuilderReader* reader = wiredReader(nullptr, listener);
        reader->setBuilderRootPath(folder.path() + "/");
        return reader;
    }
    // Created for each test with the fixture, so files of one test can't be picked up by another.
    ScratchFolder folder{"builder-nested"};
};

TEST_F(BuilderNested, ThePlaceholderGivesWayToTheNestedRoot)
{
    Document inner;
    inner.root =
        node("GESprite", {integer(kInteger, "tag", 1), byteProperty("opacity", 40), size("contentSize", 50, 50, 1)},
             {node("GENode", {integer(kInteger, "tag", 11)})});
    // Listing anchorPoint here is what lets a placeholder set it. The value (0, 0) gives way to
    // the placeholder's (0.25, 0.75).
    inner.root.extras = {pair(kPoint, "anchorPoint", 0, 0)};
    // The ids differ from the positions in the list, so the autoPlay value 2 below can be found
    // only by id.
    inner.sequences = {sequence("wiggle", 2, 1), sequence("idle", 0, 1)};
    // Starting "wiggle" would turn the nested root to 45 degrees, yet the placeholder's 30 is
    // expected at the end.
    inner.root.animations[2] = {AnimatedProperty{"rotation", kDegrees, {{0, floatValue(45)}}}};
    inner.autoPlay = 2;
    save("inner", inner);

    Journal listened;
    // The nested document is read completely first, which gives 11 and then 1. The placeholder's
    // own child 12 follows, and the outer root 99 is last.
    Fallback listener(&listened);
    Document outer;
    NodeRecord placeholder = node("BuilderFile",
                                  {position(100, 50), number(kDegrees, "rotation", 30), integer(kInteger, "tag", 7),
                                   pair(kFloatPair, "skew", 4, 4), text(kSubDocument, "builderFile", "inner.gebi")},
                                  {node("GENode", {integer(kInteger, "tag", 12)})});
    // Two values the placeholder wants to pass on. The nested root declares just the first, so the
    // second must be read past without being applied.
    placeholder.extras = {pair(kPoint, "anchorPoint", 0.25f, 0.75f), size("contentSize", 9, 9)};
    outer.root = node("GENode", {integer(kInteger, "tag", 99), size("contentSize", 200, 100)}, {placeholder});
    nestedReader(&listener);
    Node* root = read(outer);
    ASSERT_NE(root, nullptr);
    // The nested root takes the placeholder's place instead of being added next to it or below it.
    ASSERT_EQ(root->getChildrenCount(), 1);
    Node* nested = root->getChildren().at(0);
    EXPECT_EQ(dynamic_cast<BuilderFile*>(nested), nullptr);
    EXPECT_EQ(nested->getPosition(), Vec2(100, 50));
    EXPECT_FLOAT_EQ(nested->getRotation(), 30);
    // The placeholder's tag replaces the nested root's own 1. The listener still heard 1, as it
    // was told before the values were carried over.
    EXPECT_EQ(nested->getTag(), 7);
    EXPECT_TRUE(nested->isVisible());
    EXPECT_FLOAT_EQ(nested->getSkewX(), 0); // not carried over
    // The placeholder sets no opacity, so the nested root keeps its own 40.
    EXPECT_EQ(nested->getOpacity(), 40);
    EXPECT_EQ(nested->getAnchorPoint(), Vec2(0.25f, 0.75f)); // declared by the nested root
    EXPECT_NE(nested->getContentSize(), Size(9, 9)); // not declared: read and skipped
    ASSERT_EQ(nested->getChildrenCount(), 2); // its own child and the placeholder's
    EXPECT_EQ(nested->getChildren().at(1)->getTag(), 12);
    // Each document root has its own player; the nested one ran its auto-play
    // sequence, the outer one has none.
    BuilderAnimationManager* nestedManager = managerOf(nested);
    ASSERT_NE(nestedManager, nullptr);
    EXPECT_NE(nestedManager, managerOf(root));
    EXPECT_STREQ(nestedManager->getRunningSequenceName(), "wiggle");
    EXPECT_EQ(managerOf(root)->getRunningSequenceName(), nullptr);
    // The listener heard of every node but the one that came out of the placeholder.
    EXPECT_EQ(listened.calls, (std::vector<std::string>{"fallback loaded 11", "fallback loaded 1", "fallback loaded 12",
                                                        "fallback loaded 99"}));
}

TEST_F(BuilderNested, DocumentsThatIncludeThemselvesAreRefused)
{
    // "self" includes itself directly. "ping" includes "pong", which leads back to "ping", so the
    // check has to look at the whole chain of open files and not just at the last one.
    for (const char* cycle : {"self", "ping"}) {
        SCOPED_TRACE(cycle);
        Document self;
        self.root = node("GENode", {}, {node("BuilderFile", {text(kSubDocument, "builderFile", "self")})});
        save("self", self);
        Document ping;
        ping.root = node("GENode", {}, {node("BuilderFile", {text(kSubDocument, "builderFile", "pong")})});
        save("ping", ping);
        Document pong;
        pong.root = node("GENode", {}, {node("BuilderFile", {text(kSubDocument, "builderFile", "ping")})});
        save("pong", pong);
        LogCapture log;
        // The name has no extension although save adds .gebi, so the reader has to supply it.
        Node* root = nestedReader()->load(folder.file(cycle));
        // Refusing the inner document doesn't fail the load: the outer root is still returned.
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(log.contains("includes itself"));
    }
}

TEST_F(BuilderNested, DeepNestingIsCutAtTheLimit)
{
    // Level i includes level i + 1. The last names level12, which is not written; the limit must
    // stop the load long before that.
    for (int i = 0; i < 12; ++i) {
        Document d;
        d.root = node("GENode", {integer(kInteger, "tag", i)},
                      {node("BuilderFile", {text(kSubDocument, "builderFile", "level" + std::to_string(i + 1))})});
        save("level" + std::to_string(i), d);
    }
    LogCapture log;
    Node* root = nestedReader()->load(folder.file("level0"));
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Follows the first child downwards. Levels 0 to 7 are built and count one each; the
    // placeholder for level 8 stays in the tree without children and ends the loop, so depth is 8.
    for (Node* n = root; n && n->getChildrenCount() > 0; n = n->getChildren().at(0))
        ++depth;
    EXPECT_EQ(depth, LoadBudget::kMaxEmbedding);
    EXPECT_TRUE(log.contains("level8.gebi: the load passes its limit of 8 files embedded in one another"));
}

TEST_F(BuilderNested, OneLoadHasOneBudgetAcrossItsNestedDocuments)
{
    // 120 placeholders of a 1,000-node document: 120,000 nodes from a few
    // kilobytes.
    Document leaf;
    // 999 children and the root make 1,000 nodes.
    leaf.root = node("GENode", {}, std::vector<NodeRecord>(999, node("GENode")));
    save("leaf", leaf);
    Document many;
    many.root = node("GENode", {},
                     std::vector<NodeRecord>(120, node("BuilderFile", {text(kSubDocument, "builderFile", "leaf")})));
    save("many", many);
    LogCapture log;
    // Passing the node limit fails the whole load and gives null, where the byte limit below just
    // skips files.
    EXPECT_EQ(nestedReader()->load(folder.file("many")), nullptr);
    EXPECT_TRUE(log.contains("more nodes than one load may build"));

    // A 1 MB document placed 80 times (its tail is read and ignored): its
    // bytes count for every placement.
    Document heavy;
    heavy.root = node("GENode");
    // The added tail is 1 << 20 = 1,048,576 zero bytes, so the file is slightly larger than 1 MB.
    const std::string heavyBytes = encode(heavy) + std::string(1 << 20, '\0');
    folder.write("heavy.gebi", heavyBytes);
    Document heavies;
    heavies.root = node("GENode", {},
                        std::vector<NodeRecord>(80, node("BuilderFile", {text(kSubDocument, "builderFile", "heavy")})));
    save("heavies", heavies);
    log.clear();
    // A floor of 64 MB and no share of the files read.
    constexpr std::int64_t kBytes = std::int64_t{64} << 20;
    Node* root = nullptr;
    {
        // The budget counts for loads made while this object lives. The inner block ends it before
        // the results are checked.
        LoadBudget::Use load(std::make_shared<LoadBudget>(
            LoadBudget::Limits{LoadBudget::kMaxNodes, kBytes, LoadBudget::kMaxClones, LoadBudget::kMaxDepth, 0}));
        root = nestedReader()->load(folder.file("heavies"));
    }
    ASSERT_NE(root, nullptr);
    int placed = 0;
    // A skipped file leaves its BuilderFile placeholder in the tree, so children of another type
    // are the ones that were placed.
    for (Node* child : root->getChildren())
        placed += dynamic_cast<BuilderFile*>(child) ? 0 : 1;
    // The outer file is charged first, and the rest is divided by the size of one copy. As a copy
    // is a little over 1 MB, 63 fit into 64 MB and not 64; the other 17 placeholders remain.
    const auto fit =
        (kBytes - static_cast<std::int64_t>(encode(heavies).size())) / static_cast<std::int64_t>(heavyBytes.size());
    EXPECT_EQ(placed, fit);
    EXPECT_TRUE(log.contains("heavy.gebi is skipped"));
}

TEST_F(BuilderNested, FilesStayInsideTheRootAndMissingOnesAreNamed)
{
    // An 8 x 6 image beside the root folder, reached by a climbing and by an
    // absolute name.
    ScratchFolder beside{"builder-beside"};
    const ge::test::NoFuzzSeeds namesTheScratchFolder;
    // The image does exist, so a reader that followed the name would produce an 8 x 6 sprite,
    // which the size check below would notice.
    writeImage(beside.file("outside.png"), Color4B(255, 0, 0, 255), 8, 6);
    // Goes up one level and down into the other folder by its name. This needs both scratch
    // folders to have the same parent.
    const std::string climbing = "../" + std::filesystem::path(beside.path()).filename().string() + "/outside.png";
    Document d;
    d.root = node("GENode", {},
                  {node("GESprite", {spriteFrame("displayFrame", "", climbing)}),
                   node("GESprite", {spriteFrame("displayFrame", "", beside.file("outside.png"))}),
                   node("GESprite", {spriteFrame("displayFrame", "gone-sheet.plist", "hero.png")}),
                   node("BuilderFile", {text(kSubDocument, "builderFile", "gone-document")})});
    nestedReader();
    LogCapture log;
    Node* root = read(d);
    ASSERT_NE(root, nullptr);
    // A file that is refused or missing costs the node its content, not its place: all four
    // children are there.
    ASSERT_EQ(root->getChildrenCount(), 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(root->getChildren().at(i)->getContentSize(), Size(8, 6)) << i;
    EXPECT_TRUE(log.contains("outside the resource folders: " + climbing));
    EXPECT_TRUE(log.contains("outside the resource folders: " + beside.file("outside.png")));
    EXPECT_TRUE(log.contains("gone-sheet.plist"));
    // The logged name includes the extension that the document left out.
    EXPECT_TRUE(log.contains("gone-document.gebi"));
}

TEST_F(BuilderNested, ScriptControlledNestedCallbacksJoinTheMainLists)
{
    Document inner;
    inner.scriptControlled = true;
    inner.root = node(
        "GENode", {},
        {node("GEControlButton", {controlCallback("innerPress", 2, 4)}), outlet(node("GESprite"), 2, "innerHero")});
    // The nested document has one callback and one outlet, both for the owner. Those belong in the
    // reader's lists, not in those of the nested player.
    save("panel", inner);
    Document outer;
    outer.scriptControlled = true;
    outer.root = node("GENode", {},
                      {node("GEMenuItemImage", {menuCallback("outerPlay", 2)}),
                       node("BuilderFile", {text(kSubDocument, "builderFile", "panel")})});
    BuilderReader* reader = nestedReader();
    Node* root = read(outer);
    ASSERT_NE(root, nullptr);
    const ValueVector names = reader->getOwnerCallbackNames();
    ASSERT_EQ(names.size(), 2u);
    // Names appear in reading order: the menu item precedes the placeholder, so the nested
    // callback comes second.
    EXPECT_EQ(names[0].asString(), "outerPlay");
    EXPECT_EQ(names[1].asString(), "innerPress");
    EXPECT_EQ(reader->getOwnerCallbackControlEvents()[1].asInt(), 4);
    EXPECT_EQ(reader->getOwnerOutletNames()[0].asString(), "innerHero");
    // Both document roots are listed with their players, side by side.
    ASSERT_EQ(reader->getNodesWithAnimationManagers().size(), 2u);
    // The two lists run in step, so a root and its player share an index. Which of the two
    // documents comes first is left open.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(managerOf(reader->getNodesWithAnimationManagers().at(i)),
                  reader->getAnimationManagersForNodes().at(i));
}

TEST_F(BuilderTree, ARootListedByItsOwnPlayerIsNotKeptAliveByIt)
{
    // The root is the player's owner (as user object): a player holding the
    // root back would keep both for ever.
    Document d;
    d.scriptControlled = true;
    d.root = node("GEMenuItemImage", {menuCallback("onRoot", 1)}, {node("GESprite")});
    // The root is made an outlet of itself and also has a callback for target 1, so its player
    // lists it twice.
    d.root.memberTarget = 1;
    d.root.memberName = "self";
    // Loaded straight from the data and not through read, so that the test adds no reference that
    // would disturb the count below.
    Node* root = newReader()->loadFromData(dataOf(encode(d)), nullptr, Size(100, 100));
    ASSERT_NE(root, nullptr);
    BuilderAnimationManager* manager = managerOf(root);
    EXPECT_EQ(manager->getDocumentOutletNodes().at(0), root);
    EXPECT_EQ(manager->getDocumentCallbackNodes().at(0), root);
    _reader->release(); // its lists hold the root too
    _reader = nullptr;
    // A player that retained what it lists would add two references, one for the outlet and one
    // for the callback.
    EXPECT_EQ(root->getReferenceCount(), 1u); // only the autorelease pool's
}

TEST_F(BuilderNested, AScrollViewTakesANestedDocumentAsItsContainer)
{
    Document content;
    content.root = node("GENode", {size("contentSize", 300, 600), integer(kInteger, "tag", 5)});
    save("content", content);
    Document outer;
    // The container is named by a property instead of a placeholder child. The scroll view's
    // contentSize becomes its visible area of 320 x 200.
    outer.root = node("GEScrollView", {size("contentSize", 320, 200), text(kSubDocument, "container", "content.gebi")});
    nestedReader();
    auto* scroll = dynamic_cast<extension::ScrollView*>(read(outer));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->getContainer(), nullptr);
    // Tag 5 belongs to the root of the nested document, so that root is itself the container and
    // not a child of a default one.
    EXPECT_EQ(scroll->getContainer()->getTag(), 5);
    EXPECT_EQ(scroll->getViewSize(), Size(320, 200));
    EXPECT_NE(managerOf(scroll->getContainer()), nullptr); // the nested document's own player
}
