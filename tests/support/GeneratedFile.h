#pragma once
// What the binding generator wrote into the build folder beside the tests
// (the API reference, the manifest), read by the tests that check it.
#include <string>

namespace ge {
namespace test {

// The generated file of that name, or "" when it is not there.
std::string generatedBindingsFile(const std::string& name);

} // namespace test
} // namespace ge
