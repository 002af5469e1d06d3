// Arbitrary bytes as a JSON armature export.
#include "ArmatureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("armature-json", {{"hero", ge::test::kHeroJson}}), true);
    (void)started;
    return fuzz::readArmature(&ge::studio::DataReaderHelper::readJson, data, size);
}
