// Arbitrary bytes as a JSON armature export, then every armature it brings
// built and every movement played, sought and stepped: key frames, display
// indexes, parents and nested armatures from a file must never crash the
// runtime or make it run without end.
#include "ArmatureFuzz.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"

#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxArmatures = 4;
constexpr std::size_t kMaxMovements = 4;

void play(ge::studio::Armature* armature)
{
    ge::studio::ArmatureAnimation* animation = armature->getAnimation();
    const int count = animation->getMovementCount();
    for (int i = 0; i < count && static_cast<std::size_t>(i) < kMaxMovements; ++i) {
        animation->playWithIndex(i, i % 2 ? 3 : -1);
        for (float dt : {0.0f, 1 / 60.0f, 0.25f, 1 / 30.0f, 2.0f, 0.5f})
            armature->update(dt);
        animation->gotoAndPlay(1);
        armature->update(1 / 60.0f);
    }
    animation->playWithIndexes({0, 1}, 2, true);
    armature->update(0.3f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("armature-playback", {{"hero", ge::test::kHeroJson}}), true);
    (void)started;
    ge::studio::LoadContext context;
    context.filePath = "fuzz/armature";
    context.basePath = "fuzz/";
    ge::studio::DataReaderHelper::readJson(std::string(reinterpret_cast<const char*>(data), size), context);
    ge::studio::ArmatureDataManager* manager = ge::studio::ArmatureDataManager::getInstance();
    std::vector<std::string> names = manager->getArmatureDatas().keys();
    if (names.size() > kMaxArmatures)
        names.resize(kMaxArmatures);
    for (const std::string& name : names) {
        // The listeners take part, as scripts' do.
        if (ge::studio::Armature* armature = ge::studio::Armature::create(name)) {
            armature->getAnimation()->setFrameEventCallFunc([](ge::studio::Bone*, const std::string&, int, int) {});
            armature->getAnimation()->setMovementEventCallFunc(
                [](ge::studio::Armature*, ge::studio::MovementEventType, const std::string&) {});
            play(armature);
        }
    }
    fuzz::releaseAutoreleased();
    ge::studio::ArmatureDataManager::destroyInstance();
    fuzz::releaseAutoreleased();
    return 0;
}
