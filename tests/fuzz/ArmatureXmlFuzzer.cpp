// Arbitrary bytes as an XML armature export.
#include "ArmatureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("armature-xml", {{"hero", ge::test::kHeroXml}}), true);
    (void)started;
    return fuzz::readArmature(&ge::studio::DataReaderHelper::readXml, data, size);
}
