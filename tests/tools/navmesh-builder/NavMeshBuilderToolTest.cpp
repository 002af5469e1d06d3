// The navigation file tool run as a developer runs it: its options reach the
// builder, and every mistake ends in one line and a nonzero exit, never a
// crash or a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/navigation/NavMeshBuilder.h"

namespace fs = std::filesystem;

namespace {

const char kFloor[] = "v 0 0 0\nv 0 0 12\nv 12 0 12\nv 12 0 0\nf 1 2 3 4\n";

// Gives each test a folder with three input files and runs the tool there through the shell. The
// process id in the folder's name keeps test programs running at the same time apart; tests within
// one process reuse the name, since TearDown removes the folder.
class NavMeshBuilderToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ge-navmesh-tool-" + std::to_string(getpid()));
        fs::create_directories(root);
        write("floor.obj", kFloor);
        // The triangle lies in the plane z = 0 and so stands upright: it has a face but nothing to
        // walk on. points.obj has vertices and no face at all.
        write("wall.obj", "v 0 0 0\nv 0 3 0\nv 4 3 0\nf 1 2 3\n");
        write("points.obj", "v 0 0 0\nv 1 0 0\n");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }

    std::string read(const std::string& name) const
    {
        // Binary mode keeps the bytes exact for comparing navigation files. A missing file reads
        // as an empty string.
        std::ifstream in(root / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Runs the tool in the test folder; the exit status (-1 unless it
    // exited) and what it printed.
    int run(const std::string& args, std::string* output)
    {
        // The cd lets args use bare file names. The shell splits args at spaces, and 2>&1 after
        // the redirection puts error output into out.txt as well.
        const std::string command =
            "cd '" + root.string() + "' && '" + GE_NAVMESH_BUILDER + "' " + args + " > out.txt 2>&1";
        const int status = std::system(command.c_str());
        *output = read("out.txt");
        // system returns a wait status, not the exit code: an exit with 2 comes back as 512 on
        // Linux.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path root;
};

TEST_F(NavMeshBuilderToolTest, OptionsReachTheBuilder)
{
    std::string output;
    ASSERT_EQ(run("--cell-size 0.25 --cell-height 0.1 --tile-size 16 --agent-height 1.5 --agent-radius 0.4 "
                  "--agent-climb 0.5 --max-slope 30 --max-obstacles 64 floor.obj floor.bin",
                  &output),
              0)
        << output;
    // These values repeat the command line above one for one; a change to either needs the same
    // change in the other.
    ge::NavMeshBuildSettings settings;
    settings.cellSize = 0.25f;
    settings.cellHeight = 0.1f;
    settings.tileSize = 16;
    settings.agentHeight = 1.5f;
    settings.agentRadius = 0.4f;
    settings.agentClimb = 0.5f;
    settings.maxSlope = 30;
    settings.maxObstacles = 64;
    ge::WalkableGeometry geometry;
    ASSERT_TRUE(ge::NavMeshBuilder::readObj(kFloor, &geometry, nullptr));
    const std::string expected = ge::NavMeshBuilder::build(geometry, settings);
    // Without this check an empty build would equal the empty string that read gives for a missing
    // floor.bin.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read("floor.bin"), expected);
    EXPECT_NE(read("floor.bin"), ge::NavMeshBuilder::build(geometry, {})) << "the options changed nothing";
}

TEST_F(NavMeshBuilderToolTest, MistakesExitNonzeroWithOneLineAndNoFile)
{
    // Status 2 goes with mistakes in the arguments and their values, 1 with files that cannot be
    // read, used or written. The text in said needs to be only a part of the output.
    const struct {
        const char* args;
        int status;
        const char* said;
    } cases[] = {
        {"", 2, "give the OBJ to read and the navigation file to write"},
        {"floor.obj", 2, "give the OBJ to read"},
        {"floor.obj out.bin extra.bin", 2, "give the OBJ to read"},
        {"floor.obj out.bin --cell-size", 2, "--cell-size needs a value"},
        {"--cell-size wide floor.obj out.bin", 2, "--cell-size takes a number, not \"wide\""},
        {"--cell-size inf floor.obj out.bin", 2, "--cell-size takes a number"},
        {"--tile-size 3.5 floor.obj out.bin", 2, "--tile-size takes a whole number, not \"3.5\""},
        {"--tile-size 99999999999 floor.obj out.bin", 2, "--tile-size takes a whole number"},
        {"--tile-size 300 floor.obj out.bin", 2, "the tile size must be 1 to 255 cells"},
        {"--max-slope 120 floor.obj out.bin", 2, "the slope must be 0 to 90 degrees"},
        {"--agent-radius 0 floor.obj out.bin", 2, "agent radius"},
        {"--cells 3 floor.obj out.bin", 2, "unknown option --cells"},
        {"absent.obj out.bin", 1, "cannot read absent.obj"},
        {"points.obj out.bin", 1, "points.obj: no faces"},
        {"wall.obj out.bin", 1, "wall.obj: no walkable surface"},
        {"floor.obj no/such/folder/out.bin", 1, "cannot write no/such/folder/out.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string output;
        EXPECT_EQ(run(c.args, &output), c.status) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        // The cases share one folder, so a file left by one would also fail those after it. The
        // .part name is checked to catch a half-written output.
        EXPECT_FALSE(fs::exists(root / "out.bin"));
        EXPECT_FALSE(fs::exists(root / "out.bin.part"));
    }
    // A write that fails leaves the file before as it was.
    write("kept.bin", "before");
    // A folder under this name cannot be opened as a file, even by root, whom file permissions
    // would not stop.
    fs::create_directory(root / "kept.bin.part");
    std::string output;
    EXPECT_EQ(run("floor.obj kept.bin", &output), 1);
    EXPECT_NE(output.find("cannot write kept.bin"), std::string::npos) << output;
    // The old content has to survive, so the failure must come before kept.bin itself is opened
    // for writing or replaced.
    EXPECT_EQ(read("kept.bin"), "before");
}

} // namespace
