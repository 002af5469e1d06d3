// The .obj model road: see ModelFuzz.h.
#include "ModelFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("obj-model");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::runModel(".obj", data, size);
    return 0;
}
