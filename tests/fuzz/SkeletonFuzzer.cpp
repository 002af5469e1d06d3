// Feeds arbitrary bytes to the skeleton readers: an atlas text, a zero byte,
// then a skeleton JSON file. Whatever they hold, loading, posing, drawing
// positions and playing every animation may not read outside what was
// parsed, loop without end or leak.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/editor-support/skeleton/EngineAttachmentLoader.h"
#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/editor-support/skeleton/runtime/SkeletonJson.h"

namespace {

// An input is cut at its first zero byte into atlas text and skeleton JSON, and the JSON is read
// through a loader that resolves attachments in that atlas. The resulting data is posed once as
// loaded, then again after every animation step. Atlas, loader, data, skeleton and animation state
// each refer to earlier ones, so their declaration order keeps each alive until its users are
// gone. The seed below follows the same layout.
const char* const kSeedAtlas = "\nhero.png\nsize: 16,16\nfilter: Linear,Linear\nrepeat: none\nbody\n  rotate: true\n"
                               "  xy: 0, 0\n  size: 8, 8\n  orig: 10, 10\n  offset: 1, 1\n  index: -1\n";
const char* const kSeedJson = R"({"bones":[{"name":"root"},{"name":"b","parent":"root","rotation":30,
 "transform":"noScale"}],"slots":[{"name":"s","bone":"b","attachment":"body"},{"name":"m","bone":"root",
 "attachment":"w"}],"ik":[{"name":"k","bones":["root","b"],"target":"root","stretch":true}],"skins":{"default":{"s":{"body":{"width":8,"height":8}},"m":{"w":{"type":"mesh","path":"body",
 "uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[1,0,0,0,1,2,0,1,1,0.5,1,2,2,0.5,1,1,3,3,1]}}}},
 "events":{"e":{"int":1}},"animations":{"a":{"bones":{"b":{"rotate":[{"angle":0,"curve":[0.2,0,0.8,1]},
 {"time":0.5,"angle":90}],"scale":[{"x":2,"curve":"stepped"},{"time":1}]}},"slots":{"s":{"color":[{"color":"ff0000ff"},
 {"time":1,"color":"00ff0080"}]}},"events":[{"time":0.25,"name":"e"}],"drawOrder":[{"time":0.5,"offsets":[{"slot":"s","offset":1}]}]}}})";

std::string seed(const char* atlas, const char* json)
{
    // The zero is added as a char, because appending a C string stops before its terminator.
    return std::string(atlas) + '\0' + json;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("skeleton", {{"hero", seed(kSeedAtlas, kSeedJson)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* split = static_cast<const char*>(std::memchr(bytes, 0, size));
    // With no zero byte the whole input counts as atlas text, and the run ends once that has been
    // parsed.
    const std::size_t atlasLength = split ? static_cast<std::size_t>(split - bytes) : size;
    // Page images are looked for in a folder that does not exist: the input
    // must not make the target read files.
    std::unique_ptr<skel::Atlas> atlas = skel::Atlas::createFromData(bytes, atlasLength, "/nonexistent-skeleton-fuzz/");
    if (!atlas || !split)
        return 0;
    std::unique_ptr<skel::AttachmentLoader> loader = skel::createEngineAttachmentLoader(atlas.get());
    skel::SkeletonJson reader(loader.get());
    // The JSON begins just after the zero: for 100 bytes with the zero at index 60, it starts at
    // 61 and is 39 long. A zero in last place gives length 0.
    std::unique_ptr<skel::SkeletonData> skeletonData = reader.readSkeletonData(split + 1, size - atlasLength - 1);
    if (skeletonData) {
        skel::Skeleton skeleton(*skeletonData);
        // Eight floats hold the x and y of a region's four corners.
        std::vector<float> world(8);
        // Bone transforms are updated first, since the vertex positions are computed from them.
        auto pose = [&] {
            skeleton.updateWorldTransform();
            for (const skel::Slot* slot : skeleton.drawOrder) {
                skel::Attachment* attachment = slot->getAttachment();
                if (attachment && attachment->type == skel::AttachmentType::Region)
                    static_cast<skel::RegionAttachment*>(attachment)->computeWorldVertices(slot->bone, world.data());
                else if (attachment && attachment->type == skel::AttachmentType::Mesh) {
                    auto* mesh = static_cast<skel::MeshAttachment*>(attachment);
                    // The buffer only ever grows, so it still has room for a region after a small
                    // mesh.
                    world.resize(std::max(world.size(), static_cast<std::size_t>(mesh->worldVerticesLength)));
                    mesh->computeWorldVertices(*slot, world.data());
                }
            }
        };
        pose();
        skel::AnimationStateData stateData(*skeletonData);
        // A nonzero mix makes a change of animation blend the old one with the new, so that path
        // runs too.
        stateData.defaultMix = 0.1f;
        skel::AnimationState state(&stateData);
        // Every skin is applied in turn, and the last one stays on for the animations.
        for (const auto& skin : skeletonData->skins)
            skeleton.setSkin(skin.get());
        int track = 0;
        for (const auto& animation : skeletonData->animations) {
            // Three tracks are reused in turn and even numbers loop: the fifth animation, track 4,
            // goes on track 1 and loops, replacing the second one there.
            state.setAnimation(track % 3, animation.get(), track % 2 == 0);
            state.addAnimation(track % 3, animation.get(), false, 0);
            // Four steps of 0.3 make 1.2 seconds, which runs past the seed's last key at 1.
            for (int step = 0; step < 4; ++step) {
                state.update(0.3f);
                state.apply(skeleton);
                pose();
            }
            ++track;
        }
        state.clearTracks();
    }
    fuzz::releaseAutoreleased();
    return 0;
}
