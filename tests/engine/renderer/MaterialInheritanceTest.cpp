// Material files whose namespaces inherit in fans: a small text must not read
// into a tree of hundreds of megabytes, however its copies are shaped.
#include "engine/foundation/Properties.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace ge {
namespace test {

namespace {

// x holds parents with one value each and children that inherit from them;
// each z inherits x whole, so its copies of the children inherit again.
std::string fan(int parents, int children, int derived, const std::string& value)
{
    std::string text = "n x\n{\n";
    for (int i = 0; i < parents; ++i)
        text += "n p" + std::to_string(i) + "\n{\nv = " + value + "\n}\n";
    for (int i = 0; i < children; ++i)
        text += "n c" + std::to_string(i) + " : p" + std::to_string(i % parents) + "\n{\n}\n";
    text += "}\n";
    for (int i = 0; i < derived; ++i)
        text += "n z" + std::to_string(i) + " : x\n{\n}\n";
    return text;
}

// What the tree read holds: its namespaces and properties with their text.
std::size_t heldBytes(Properties* space)
{
    std::size_t bytes = sizeof(Properties) + std::strlen(space->getNamespace()) + std::strlen(space->getId());
    space->rewind();
    while (const char* name = space->getNextProperty())
        bytes += sizeof(Properties::Property) + std::strlen(name) + std::strlen(space->getString());
    while (Properties* child = space->getNextNamespace())
        bytes += heldBytes(child);
    space->rewind();
    return bytes;
}

} // namespace

TEST(MaterialInheritanceTest, FansAreBoundedByTheBytesTheyCopy)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // Many small parents each inherited by every copy; one long value copied
    // once per copy (about 400 MB when only the number of copies counted).
    const Case cases[] = {
        {"fan-of-long-values", fan(1, 1000, 200, std::string(1900, 'v'))},
        {"fan-of-parents", fan(1000, 1000, 1000, "1")},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("ge-material-fan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.text.size(), 60000u);
        const auto path = dir / (std::string(c.name) + ".material");
        std::ofstream(path, std::ios::binary) << c.text;
        ge::test::keepAsFuzzSeedIn("material", c.name, c.text);
        std::unique_ptr<Properties> root(Properties::createNonRefCounted(path.string()));
        ASSERT_TRUE(root);
        EXPECT_LT(heldBytes(root.get()), std::size_t{100} << 20);
        // Inheritance still ran until the bound: the first copy is whole.
        Properties* first = root->getNamespace("z0", false, false);
        ASSERT_NE(first, nullptr);
        Properties* child = first->getNamespace("c0", false, false);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->exists("v"));
    }
    std::filesystem::remove_all(dir);
}

} // namespace test
} // namespace ge
