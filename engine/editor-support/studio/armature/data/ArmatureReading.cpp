/*
 * Holds the steps a reader of an armature file needs whatever the format: bounding frame lengths,
 * laying key frames end to end, evening out rotations, checking parent links and passing finished
 * records on. LoadContext decides between two roads. With a request set, records and sprite sheet
 * names are queued in the context; without one they go straight to ArmatureDataManager. Parent
 * links can be checked only once an armature has all its bones.
 */
#include "engine/editor-support/studio/armature/data/ArmatureReading.h"

#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ge::studio::reading {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Shifts the earlier angle by one full turn when the step to the later one exceeds half a turn.
// With earlier 3.0 and later -3.0 the difference is -6.0, so earlier becomes about -3.283 and the
// step shrinks to 0.283.
float unwrapped(float earlier, float later)
{
    const double difference = static_cast<double>(later) - static_cast<double>(earlier);
    if (difference < -kPi || difference > kPi)
        return static_cast<float>(earlier + (difference < 0 ? -kTwoPi : kTwoPi));
    return earlier;
}
} // namespace

std::string basePathOf(const std::string& filePath)
{
    const auto slash = filePath.rfind('/');
    return slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
}

int frameDurationOf(int duration)
{
    // The upper limit works out at 2^31 / 65536 - 1 = 32767, so 65536 frames add up to at most
    // 2147418112, which fits an int.
    return std::clamp(duration, 0, kMaxFrameDuration);
}

void addFrameFromDuration(MovementBoneData* bone, FrameData* frame)
{
    frame->duration = frameDurationOf(frame->duration);
    // Taken before the duration grows: lengths 5 and 3 give starts 0 and 5 and a bone duration of
    // 8.
    frame->startFrame = static_cast<int>(bone->duration);
    bone->duration += static_cast<float>(frame->duration);
    bone->addFrameData(frame);
}

void unwrapRotations(MovementBoneData* bone)
{
    // Runs from the last pair to the first, so each frame is compared with a neighbour already
    // corrected; the last frame keeps its angles. With fewer than two frames the body is not
    // entered.
    for (std::size_t i = bone->frames.size(); i-- > 1;) {
        FrameData* later = bone->frames.at(i);
        FrameData* earlier = bone->frames.at(i - 1);
        earlier->skewX = unwrapped(earlier->skewX, later->skewX);
        earlier->skewY = unwrapped(earlier->skewY, later->skewY);
    }
}

void appendClosingFrame(MovementBoneData* bone)
{
    if (bone->frames.empty())
        return;
    Owned<FrameData> closing;
    if (!closing)
        return;
    closing->copy(bone->frames.back());
    // Set after the copy, so that the copy cannot overwrite it.
    closing->startFrame = static_cast<int>(bone->duration);
    bone->addFrameData(closing.get());
}

bool bonesFormATree(ArmatureData* armature, const std::string& filePath)
{
    // Each bone is walked up once: a walk stops at a bone an earlier walk
    // found rooted, and a bone met twice on one walk closes a loop.
    enum Mark : char {
        OnThisWalk,
        Rooted
    };
    std::unordered_map<const BoneData*, Mark> marks;
    std::vector<const BoneData*> walk;
    for (const auto& entry : armature->bones) {
        walk.clear();
        for (const BoneData* bone = entry.second; bone;) {
            // With A under B and B under A, the walk marks A, then B, and meets A again still
            // marked OnThisWalk.
            const auto [mark, fresh] = marks.try_emplace(bone, OnThisWalk);
            if (!fresh) {
                if (mark->second == OnThisWalk) {
                    log("armature %s in %s: bone %s is its own ancestor; armature refused", armature->name.c_str(),
                        filePath.c_str(), bone->name.c_str());
                    return false;
                }
                break;
            }
            walk.push_back(bone);
            if (bone->parentName.empty())
                break;
            const BoneData* parent = armature->getBoneData(bone->parentName);
            if (!parent) {
                log("armature %s in %s: bone %s names a missing parent %s; armature refused", armature->name.c_str(),
                    filePath.c_str(), bone->name.c_str(), bone->parentName.c_str());
                return false;
            }
            bone = parent;
        }
        // Left as OnThisWalk, these bones would look like a loop to the next walk that reaches
        // them.
        for (const BoneData* bone : walk)
            marks[bone] = Rooted;
    }
    return true;
}

void handOver(LoadContext& context, BuiltRecord::Kind kind, Ref* record, const std::string& name)
{
    if (!record)
        return;
    if (context.request) {
        // The caller drops its own reference when it is done, so the queued entry needs one to
        // keep the record alive.
        record->retain();
        context.built.push_back({kind, name, record});
        return;
    }
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    if (!manager)
        return;
    // The casts are unchecked, so kind must match the record's real type.
    switch (kind) {
    case BuiltRecord::Armature:
        manager->addArmatureData(name, static_cast<ArmatureData*>(record), context.filePath);
        break;
    case BuiltRecord::Animation:
        manager->addAnimationData(name, static_cast<AnimationData*>(record), context.filePath);
        break;
    case BuiltRecord::Texture:
        manager->addTextureData(name, static_cast<TextureData*>(record), context.filePath);
        break;
    }
}

ArmatureData* findArmature(LoadContext& context, const std::string& name)
{
    // Searched from the newest entry, so of two armatures with one name the later is found. No
    // reference is added here for the caller.
    for (auto it = context.built.rbegin(); it != context.built.rend(); ++it)
        if (it->kind == BuiltRecord::Armature && it->name == name)
            return static_cast<ArmatureData*>(it->record);
    // The manager belongs to the main thread; the loading thread sees only
    // the armatures of its own file.
    if (context.request)
        return nullptr;
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    return manager ? manager->getArmatureData(name) : nullptr;
}

void takeSpriteSheet(LoadContext& context, const std::string& path, bool checked)
{
    const bool autoLoad = context.request ? context.request->autoLoadSpriteFile
                                          : ArmatureDataManager::getInstance()->isAutoLoadSpriteFile();
    if (!autoLoad)
        return;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        log("armature file %s: sprite sheet %s has no suffix; skipped", context.filePath.c_str(), path.c_str());
        return;
    }
    const std::string stem = path.substr(0, dot);
    // Only the stem is queued: neither the base path nor the checks below are applied on this
    // road.
    if (context.request) {
        context.pendingSheetPaths.push_back(stem);
        return;
    }
    const std::string plist = context.basePath + stem + ".plist";
    const std::string image = context.basePath + stem + ".png";
    if (checked) {
        FileUtils* files = FileUtils::getInstance();
        if (!files->isFileExist(plist) || !files->isFileExist(image))
            return;
        const ValueMap sheet = files->getValueMapFromFile(plist);
        if (sheet.count("particleLifespan"))
            return;
    }
    ArmatureDataManager::getInstance()->addSpriteFrameFromFile(plist, image, context.filePath);
}

} // namespace ge::studio::reading
