// Arbitrary bytes as a binary JSON armature export.
#include "ArmatureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // With no initialize hook here, the static's initializer does the set-up on the first input
    // only; the comma operator turns the void call into a bool.
    static const bool started =
        (fuzz::startWithDirector("armature-binary",
                                 {{"hero", ge::test::BinaryJsonFromJson::convert(ge::test::kHeroJson)},
                                  {"hero-packed", ge::test::BinaryJsonFromJson::convert(ge::test::kHeroJson, true)}}),
         true);
    (void)started;
    return fuzz::readArmature(&ge::studio::DataReaderHelper::readBinary, data, size);
}
