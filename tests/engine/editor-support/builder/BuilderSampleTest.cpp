// The sample's committed document is the writer's encoding of the sample
// description, and it reads and plays.

#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/engine/editor-support/builder/SampleDocument.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ge;
using namespace ge::test::builder;

namespace {

// The checkout: above tests/data under ctest, else above the build folder.
std::filesystem::path checkout()
{
    // Two parents lead from tests/data to the checkout, so the value must not end in a slash,
    // which would use up one of them.
    if (const char* data = std::getenv("GE_TEST_DATA"); data && *data)
        return std::filesystem::path(data).parent_path().parent_path();
    // Linux only. The three steps drop the program's name and two folders.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
}

const std::string kSamplePath = (checkout() / "samples/game/res/builder/panel.gebi").string();

} // namespace

class BuilderSample : public BuilderFixture {};

TEST_F(BuilderSample, CommittedDocumentMatchesTheWriter)
{
    const std::string bytes = encode(sampleDocument());
    // Rewriting comes before the comparison; the temporary stream is closed at the end of the
    // statement, so the read below sees the new bytes.
    if (const char* write = std::getenv("GE_WRITE_SAMPLE"); write && *write == '1')
        std::ofstream(kSamplePath, std::ios::binary) << bytes;
    // A missing file reads as empty text and fails the comparison without ending the test.
    std::ifstream file(kSamplePath, std::ios::binary);
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ(committed.str(), bytes) << "rebuild it: GE_WRITE_SAMPLE=1 test_engine_editor_support_builder";

    Node* root = readBytes(bytes);
    ASSERT_NE(root, nullptr);
    auto* manager = managerOf(root);
    ASSERT_EQ(manager->getDocumentOutletNames().size(), 2u);
    manager->runAnimationsForSequenceNamed("intro");
    // This passes the end of "intro", after which "spin" must have taken over.
    step(1.1f);
    EXPECT_STREQ(manager->getRunningSequenceName(), "spin");
}
