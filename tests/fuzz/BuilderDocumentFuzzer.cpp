// Feeds arbitrary bytes to the builder document reader as a whole document,
// read by name as games do, then runs every sequence the document has (at once and tweened) and steps
// the actions a few frames: no read outside the data, no unbounded
// allocation, no hang, no leak.
#include "FuzzSupport.h"

#include "engine/actions/ActionManager.h"
#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/scene/Node.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

fuzz::Seeds seeds()
{
    using namespace ge::test::builder;
    Document small;
    small.sequences = {sequence("walk", 0, 1, 0)};
    small.sequences[0].callbacks = {CallbackKey{0.5f, "onBeat", 1}};
    NodeRecord sprite = node("GESprite", {position(10, 20, 1), byteProperty("opacity", 100), flip(true, false)});
    sprite.animations[0] = {
        AnimatedProperty{"position", kPosition, {{0, pairValue(0, 0)}, {1, pairValue(5, 5), 2, 2}}}};
    small.root = node("GELayer", {size("contentSize", 50, 50, 1)},
                      {sprite, node("GELabelTTF", {text(kText, "string", "hi")}),
                       node("GEControlButton", {text(kString, "title|1", "Go"), controlCallback("go", 1, 3)})});
    small.autoPlay = 0;
    Document scripted = small;
    scripted.scriptControlled = true;
    return {{"small", encode(small)}, {"scripted", encode(scripted)}};
}

void drive(ge::Node* node, int depth)
{
    if (depth > 8)
        return;
    if (auto* manager = dynamic_cast<ge::builder::BuilderAnimationManager*>(node->getUserObject())) {
        for (int id = -1; id < 4; ++id) {
            manager->runAnimationsForSequenceIdTweenDuration(id, id % 2 ? 0.3f : 0.0f);
            for (int frame = 0; frame < 4; ++frame)
                ge::Director::getInstance()->getActionManager()->update(0.25f);
        }
    }
    for (ge::Node* child : node->getChildren())
        drive(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("builder", seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    fuzz::InputLoad load;
    const std::string file = fuzz::asFile("input.gebi", bytes, size);
    auto* reader = new ge::builder::BuilderReader(ge::builder::NodeLoaderLibrary::getInstance());
    // Every file a document names stays below a folder that does not exist.
    reader->setBuilderRootPath("fuzz-builder-root/");
    if (ge::Node* root = reader->load(file, nullptr, ge::Size(480, 320))) {
        root->retain();
        root->onEnter();
        drive(root, 0);
        root->onExit();
        root->stopAllActions();
        root->release();
    }
    reader->release();
    fuzz::releaseAutoreleased();
    return 0;
}
