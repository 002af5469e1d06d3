// A 3D game, run by the client, whose script makes the mistakes a new 3D
// game makes, every frame for 60 frames: each is said in one log line,
// however many frames repeat it, and the game goes on as before (the model
// loads, the particle system is made, the sprite is made, the effect is
// refused). Then it pauses in a scene whose 3D world still steps, beside a
// paused agent: the pause line names the world only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/samples/client/RunClient.h"
#include "tests/support/NavMeshFileBuilder.h"

namespace fs = std::filesystem;

namespace {

const char* const kMarbleGame = R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
director:runWithScene(scene)
local audio = ge.SimpleAudioEngine:getInstance()
local frames = 0
local made = {}
local function count(what, value) made[what] = (made[what] or 0) + (value and 1 or 0) end
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames > 60 then return end
  count('tinted model', ge.Sprite3D:create('res/tinted.obj'))
  count('bare model', ge.Sprite3D:create('res/bare.obj'))
  count('open script', ge.PUParticleSystem3D:create('res/open.pu'))
  count('stray brace', ge.PUParticleSystem3D:create('res/stray.pu'))
  count('no script', ge.PUParticleSystem3D:create('res/junk.pu'))
  local marble = ge.PhysicsSprite3D:create('res/tinted.obj', {mass = -1, shape = ge.Physics3DShape:createSphere(0.5)})
  marble:setName('marble')
  scene:addChild(marble)
  count('marble', marble)
  count('navigation', ge.NavMesh:create('res/tops.bin', 'res/tops.gset'))
  count('refused effect', audio:playEffect('res/coin.wv') == 267312043)
  if frames == 60 then
    local names = {}
    for what, n in pairs(made) do names[#names + 1] = what .. ' ' .. n end
    table.sort(names)
    release_print(table.concat(names, ', '))
    -- A scene with a 3D world and a paused agent, paused.
    local level = ge.Scene:createWithPhysics()
    local ball = ge.PhysicsSprite3D:create('res/tinted.obj', {mass = 1, shape = ge.Physics3DShape:createSphere(0.5)})
    level:addChild(ball)
    level:setNavMesh(ge.NavMesh:create('res/tops.bin', 'res/tops.gset'))
    local walker = ge.Node:create()
    local agent = ge.NavMeshAgent:create({radius = 0.5, height = 2})
    walker:addComponent(agent)
    level:addChild(walker)
    agent:pause()
    director:replaceScene(level)
    director:pause()
  end
end, 0, false)
-- Raised every frame, uncaught: the error is said once and then counted.
local corners = {}
for i = 1, 12 do corners[i] = {x = i % 2, y = 0, z = i % 3} end
local meshes = 0
director:getScheduler():scheduleScriptFunc(function()
  meshes = meshes + 1
  if meshes <= 60 then ge.Physics3DShape:createMesh(corners, #corners) end
end, 0, false)
)";

// Writes text as the whole content of file, replacing what was there. The stream is a temporary,
// so it is flushed and closed when the statement ends, and the file is complete before the client
// starts.
void writeMarbleFile(const fs::path& file, const std::string& text)
{
    // An ofstream makes no folders, so the parents come first; folders that already exist are left
    // alone, so the files can be written in any order.
    fs::create_directories(file.parent_path());
    // Binary mode keeps the bytes as given, which the navigation mesh needs, as it comes as a
    // string too.
    std::ofstream(file, std::ios::binary) << text;
}

TEST(ThreeDMistakesTest, EachMistakeMadeEveryFrameIsSaidOnceAndTheGameGoesOn)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("ge-3d-mistakes-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path game = root / "marble";
    // The Bundle3D and particle messages name files by full path, so the expected lines are built
    // from this prefix; the navigation and audio ones keep the res/ path the script passed.
    const std::string res = (game / "res").string() + "/";
    writeMarbleFile(game / "src" / "main.lua", kMarbleGame);
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    writeMarbleFile(game / "res" / "tinted.obj", "mtllib tinted.mtl\n" + triangle + "usemtl red\nf 1 2 3\n");
    writeMarbleFile(game / "res" / "tinted.mtl", "newmtl red\nKd 0.8 0.1 0.1\n");
    // The material names skin.png, which is never written, so the texture lookup has to fail.
    writeMarbleFile(game / "res" / "bare.obj", "mtllib bare.mtl\n" + triangle + "usemtl skin\nf 1 2 3\n");
    writeMarbleFile(game / "res" / "bare.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    writeMarbleFile(game / "res" / "open.pu",
                    "system open\n{\n    technique\n    {\n        emitter Point\n        {\n        "
                    "}\n}\n");
    writeMarbleFile(game / "res" / "stray.pu", "system stray\n{\n}\n}\n");
    writeMarbleFile(game / "res" / "junk.pu", "<html><body>404 Not Found</body></html>\n");
    writeMarbleFile(game / "res" / "tops.bin", ge::test::buildNavMeshFile(ge::test::rampedPlatformLevel(false)));
    writeMarbleFile(game / "res" / "tops.gset", "# no off-mesh connections\n");

    // The script stops its mistakes and pauses the director at frame 60; 70 frames leave some to
    // run while paused, when the pause line's claim about the stepping world applies.
    const ge::test::ClientRun run = ge::test::runClientIn(root, "--game '" + game.string() + "' --frames 70 --every 0");
    // The output is already in memory, so the folder can go before the checks, and a failed ASSERT
    // leaves nothing on disk.
    fs::remove_all(root);
    const std::string& text = run.output;
    ASSERT_TRUE(run.exited) << text;
    // The mesh's error, uncaught, is the one script error, counted.
    EXPECT_EQ(run.status, 3) << text;

    // What the game made goes on as before: everything is made, the effect refused.
    EXPECT_EQ(ge::test::linesWith(text, "[LUA-print] "),
              std::vector<std::string>{"[LUA-print] bare model 60, marble 60, navigation 60, no script 60, open "
                                       "script 60, refused effect 60, stray brace 60, tinted model 60"})
        << text;

    // Tile records 0 and 1 get a line each, differing only in the number between these two
    // strings. The 6 cell sides come from the level built for tops.bin, so another level may need
    // other numbers.
    const std::string tops = "NavMesh: res/tops.bin: tile record ";
    const std::string unjoined = " links 6 cell sides inside its grid to other layers; unlinked, so the floors on "
                                 "either side are not joined there and agents cannot walk from one to the other "
                                 "(give the builder the solid level, not only its walkable tops)";
    // Each entry is a complete log line, so a change of wording in the client has to be made here
    // too. In the mesh error, the script passes #corners, 12, as the count, while 12 points at
    // three a triangle make 4.
    const std::string lines[] = {
        "Bundle3D: " + res +
            "tinted.obj: material 'red' has a colour (Kd 0.8 0.1 0.1) and no texture; only textures are read, so its "
            "faces are drawn black (give it a map_Kd texture of that colour)",
        "Bundle3D: " + res + "bare.obj: texture " + res +
            "skin.png of material 'skin' not found; its faces are drawn black, as without a texture",
        "Particle script " + res +
            "open.pu:2: the block opened here is not closed by the end of the file; what it holds is left out "
            "(close it with })",
        "Particle script " + res +
            "stray.pu:4: a closing brace with no block open; it is left out (each } closes the block its { opened)",
        "Particle script " + res +
            "junk.pu:1: '<html><body>404' opens no block, and a script is made of blocks (system name { technique { "
            "... } }); it is left out",
        "Physics3DRigidBody: mass -1 is no mass; 0 is used, so the body is static (a body that moves has a mass "
        "above 0)",
        "PhysicsSprite3D 'marble': its scene has no 3D physics world, so its body never moves (make the scene with "
        "ge.Scene:createWithPhysics())",
        tops + "0" + unjoined,
        tops + "1" + unjoined,
        "SimpleAudioEngine: no file res/coin.wv",
        "[LUA ERROR] src/main.lua:48: invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createMesh': the "
        "count 12 is one of triangles (three points each), and 12 points make 4; pass #points / 3",
        "Director:pause: timers and actions wait, but the running scene still steps, 0.25 s a frame: its 3D physics "
        "world (getPhysics3DWorld():setAutoStep(false) holds it)",
    };
    // The output is split into lines so that whole lines are compared: a message with extra text
    // before or after it does not match, as a substring search would let it.
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    // A count of 0 means the message is missing and one above 1 that it was repeated. EXPECT lets
    // the loop go on, so one run reports each line that fails. Output lines that are not in the
    // list are not checked here.
    for (const std::string& line : lines)
        EXPECT_EQ(std::count(all.begin(), all.end(), line), 1) << line << "\n" << text;
}

} // namespace
