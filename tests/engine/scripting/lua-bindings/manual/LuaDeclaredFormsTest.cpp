// The reference's hand-written entries as scripts meet them: every form the
// reference lists is taken, and a call that matches none of a function's
// forms raises an error naming them.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/platform/Image.h"
#include "tests/engine/skeleton/SkeletonFiles.h"
#include "tests/support/GeneratedFile.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Prepares a Lua state in which samples of the reference's types can be made: a running scene, the
// registered modules and a folder of content files. The tests then call bindings through eval and
// compare the text that comes back.
class LuaDeclaredFormsTest : public LuaViewFixture {
protected:
    LuaDeclaredFormsTest() : LuaViewFixture("forms") {}
    void SetUp() override
    {
        LuaViewFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked here
        // before the director and the stack are used.
        if (IsSkipped())
            return;
        // Some samples, such as the physics worlds, call replaceScene, which needs a scene already
        // running.
        director->runWithScene(ge::Scene::create());
        // The samples find classes by walking the global tables by name, so the modules must be
        // registered before a form is called.
        lua_register_engine_modules(stack->getLuaState());
        writeContent();
    }

    // The files the objects of some classes are made from: a tile map over a
    // two-tile set, a height map, a component script, an update manifest and
    // the hero skeleton; the folder is the global "folder".
    void writeContent()
    {
        // The process id keeps test runs that go on at the same time out of each other's files.
        // Tests within one process share the folder and write the same content again.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("declared-forms-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a script opens it.
        auto write = [&](const char* name, const std::string& text) { std::ofstream(folder / name) << text; };
        // Sized for the larger picture, 33 * 33 * 4 = 4356 bytes; the 16 by 8 tile picture reads
        // just the first 512 of them.
        std::vector<unsigned char> pixels(33 * 33 * 4, 128);
        for (const auto& [name, width, height] : {std::tuple{"tiles.png", 16, 8}, std::tuple{"height.png", 33, 33}}) {
            auto* image = new ge::Image();
            // Four bytes a pixel at 8 bits a channel. A failed assertion leaves writeContent at
            // once, and as this is the last step of SetUp, nothing after it there relies on the
            // files.
            ASSERT_TRUE(image->initWithRawData(pixels.data(), width * height * 4, width, height, 8));
            ASSERT_TRUE(image->saveToFile((folder / name).string(), false));
            image->release();
        }
        // The 16 by 8 picture holds two tiles of 8 by 8, and with firstgid 1 their ids are 1 and
        // 2. The layer is 3 by 2, so its data must list six ids. The image source is a bare name
        // because the picture lies beside the map.
        write("map.tmx", "<map orientation=\"orthogonal\" width=\"3\" height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
                         "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
                         "<image source=\"tiles.png\"/></tileset><layer name=\"ground\" width=\"3\" height=\"2\">"
                         "<data encoding=\"csv\">1,2,1,0,2,2</data></layer></map>");
        // The script has to return a table for the component; an empty one is enough to create it.
        write("component.lua", "return {}");
        write("project.manifest", "{\"version\": \"1\", \"assets\": {}}");
        // The trailing slash lets the samples append a bare file name, as in folder .. "map.tmx".
        // The values are pasted into single-quoted Lua literals, so they must hold no single
        // quote, backslash or line break.
        eval("folder = '" + folder.string() + "/' heroJson = '" + skeleton_test::heroJson() + "' heroAtlas = '" +
             skeleton_test::heroAtlas() + "'");
    }
};

// A sample value for each argument form, and an object to call methods on
// for each class whose objects its create() or new() cannot make alone.
const char* const kSamples = R"(
local function action() return ge.MoveTo:create(1, {x = 0, y = 0}) end
local function texture() return ge.RenderTexture:create(4, 4):getSprite():getTexture() end
local function program()
  return ge.GLProgram:createWithByteArrays("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                                           "void main() { gl_FragColor = vec4(1.0); }")
end
local objects = {
  ["ge.Ref"] = function() return ge.Node:create() end,
  ["ge.ActionInterval"] = action,
  ["ge.FiniteTimeAction"] = action,
  ["ge.ActionCamera"] = function() return ge.OrbitCamera:create(1, 1, 0, 0, 90, 0, 0) end,
  ["ge.OrbitCamera"] = function() return ge.OrbitCamera:create(1, 1, 0, 0, 90, 0, 0) end,
  ["ge.GridAction"] = function() return ge.Waves:create(1, {width = 2, height = 2}, 1, 1, true, true) end,
  ["ge.CallFunc"] = function() return ge.CallFunc:create(function() end) end,
  ["ge.MenuItem"] = function() return ge.MenuItemFont:create("item") end,
  ["ge.Layer"] = function() return ge.Layer:create() end,
  ["ge.Touch"] = function() return ge.Touch:new() end,
  ["ge.EventTouch"] = function() return ge.EventTouch:new() end,
  ["ge.PolygonInfo"] = function() return ge.AutoPolygon:generatePolygon("sample.png") end,
  ["ge.Console"] = function() return ge.Director:getInstance():getConsole() end,
  ["ge.Scheduler"] = function() return ge.Director:getInstance():getScheduler() end,
  ["ge.TextureCache"] = function() return ge.Director:getInstance():getTextureCache() end,
  ["ge.GLView"] = function() return ge.Director:getInstance():getOpenGLView() end,
  ["ge.Application"] = function() return ge.Application:getInstance() end,
  ["ge.PhysicsWorld"] = function()
    local scene = ge.Scene:createWithPhysics()
    ge.Director:getInstance():replaceScene(scene)
    return scene:getPhysicsWorld()
  end,
  ["ScriptHandlerMgr"] = function() return ScriptHandlerMgr:getInstance() end,
  ["GEString"] = function() return GEString:create("sample") end,
  ["ge.WebSocket"] = function() return ge.WebSocket:create("ws://127.0.0.1:9") end,
  ["ge.Menu"] = function() return ge.Menu:create() end,
  ["ge.ParticleSystem"] = function() return ge.ParticleFire:create() end,
  ["ge.TableView"] = function() return ge.TableView:create({width = 8, height = 8}) end,
  ["ge.Texture2D"] = texture,
  ["ge.SpriteBatchNode"] = function() return ge.SpriteBatchNode:createWithTexture(texture()) end,
  ["ge.ParticleBatchNode"] = function() return ge.ParticleBatchNode:createWithTexture(texture()) end,
  ["ge.MotionStreak"] = function() return ge.MotionStreak:create(1, 1, 4, {r = 255, g = 255, b = 255}, texture()) end,
  ["ge.GLProgram"] = program,
  ["ge.GLProgramState"] = function() return ge.GLProgramState:getOrCreateWithGLProgram(program()) end,
  ["ge.BuilderReader"] = function() return ge.BuilderProxy:create():createBuilderReader() end,
  ["ges.ArmatureDataManager"] = function() return ges.ArmatureDataManager:getInstance() end,
  ["ges.SceneReader"] = function() return ges.SceneReader:getInstance() end,
  ["ges.ArmatureAnimation"] = function() return ges.Armature:create():getAnimation() end,
  ["geui.EditBox"] = function() return geui.EditBox:create({width = 8, height = 8}, geui.Scale9Sprite:create()) end,
  ["ge.TMXTiledMap"] = function() return ge.TMXTiledMap:create(folder .. "map.tmx") end,
  ["ge.TMXLayer"] = function() return ge.TMXTiledMap:create(folder .. "map.tmx"):getLayer("ground") end,
  ["ge.AtlasNode"] = function() return ge.AtlasNode:create(folder .. "tiles.png", 8, 8, 4) end,
  ["ge.Terrain"] = function() return ge.Terrain:create({_heightMapSrc = folder .. "height.png"}) end,
  ["ge.ComponentLua"] = function() return ge.ComponentLua:create(folder .. "component.lua") end,
  ["ge.AssetsManagerEx"] = function()
    return ge.AssetsManagerEx:create(folder .. "project.manifest", folder .. "storage")
  end,
  ["ge.Physics3DObject"] = function()
    return ge.Physics3DRigidBody:create({mass = 1, shape = ge.Physics3DShape:createBox({x = 1, y = 1, z = 1})})
  end,
  ["ge.Physics3DWorld"] = function()
    local scene = ge.Scene:createWithPhysics()
    ge.Director:getInstance():replaceScene(scene)
    return scene:getPhysics3DWorld()
  end,
  ["ge.ParticleSystem3D"] = function() return ge.PUParticleSystem3D:create() end,
  ["ge.ParticlePool"] = function() return ge.PUParticleSystem3D:create():getParticlePool() end,
  ["ge.PUEmitter"] = function() return ge.PUEmitter:create("Point") end,
  ["ge.PUAffector"] = function() return ge.PUAffector:create("Gravity") end,
  ["ge.PURender"] = function() return ge.PUParticle3DQuadRender:create() end,
  ["sk.SkeletonAnimation"] = function() return sk.SkeletonAnimation:create(heroJson, heroAtlas) end,
  ["ge.PhysicsBody"] = function() return ge.PhysicsBody:createCircle(1) end,
  ["ge.PhysicsShape"] = function() return ge.PhysicsShapeCircle:create(1) end,
  ["ge.PhysicsShapeBox"] = function() return ge.PhysicsShapeBox:create({width = 1, height = 1}) end,
  ["ge.PhysicsShapeEdgeBox"] = function() return ge.PhysicsShapeEdgeBox:create({width = 1, height = 1}) end,
  ["ge.PhysicsShapePolygon"] = function()
    return ge.PhysicsShapePolygon:create({{x = 0, y = 0}, {x = 1, y = 0}, {x = 1, y = 1}})
  end,
  ["ge.PhysicsShapeEdgePolygon"] = function()
    return ge.PhysicsShapeEdgePolygon:create({{x = 0, y = 0}, {x = 1, y = 0}, {x = 1, y = 1}})
  end,
  ["ge.PhysicsShapeEdgeChain"] = function()
    return ge.PhysicsShapeEdgeChain:create({{x = 0, y = 0}, {x = 1, y = 0}, {x = 1, y = 1}})
  end,
}
local values = {
  number = function() return 1 end,
  string = function() return "sample" end,
  bool = function() return true end,
  boolean = function() return true end,
  ["function"] = function() return function() end end,
  ["nil"] = function() return nil end,
  any = function() return 1 end,
  value = function() return 1 end,
  table = function() return {} end,
  Vec2 = function() return {x = 1, y = 1} end,
  Vec3 = function() return {x = 1, y = 1, z = 1} end,
  Size = function() return {width = 1, height = 1} end,
  Rect = function() return {x = 0, y = 0, width = 1, height = 1} end,
  Color4F = function() return {r = 1, g = 1, b = 1, a = 1} end,
  BlendFunc = function() return {src = 1, dst = 771} end,
  Mat4 = function() return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} end,
  AffineTransform = function() return {a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0} end,
  Quaternion = function() return {x = 0, y = 0, z = 0, w = 1} end,
  PhysicsMaterial = function() return {density = 1, restitution = 0, friction = 0} end,
  TTFConfig = function() return {fontFilePath = "sample.ttf", fontSize = 12} end,
  ["{Vec2}"] = function() return {{x = 0, y = 0}, {x = 1, y = 0}, {x = 1, y = 1}} end,
  ["{Vec3}"] = function() return {{x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0}, {x = 1, y = 1, z = 0}} end,
  ["{number}"] = function() return {1, 2, 3, 4} end,
}
local function tableOf(owner)
  local t = _G
  for part in owner:gmatch("[^.]+") do t = t and t[part] end
  return t
end
function sampleObject(owner)
  if objects[owner] then return objects[owner]() end
  local class = tableOf(owner)
  for _, make in ipairs({"create", "new"}) do
    local ok, made = pcall(function() return class[make](class) end)
    if ok and made then return made end
  end
  return nil
end
function sample(form)
  if values[form] then return values[form]() end
  if form:sub(1, 1) == "{" then return {} end
  return sampleObject(form)
end
-- Numbers a function takes only some of: the handler types of a listener
-- (the first one listed), a wait of no seconds.
local numbers = {
  ["ge.EventListenerKeyboard:registerScriptHandler"] = 38,
  ["ge.EventListenerMouse:registerScriptHandler"] = 48,
  ["ge.EventListenerPhysicsContact:registerScriptHandler"] = 53,
  ["ge.EventListenerTouchAllAtOnce:registerScriptHandler"] = 44,
  ["ge.EventListenerTouchOneByOne:registerScriptHandler"] = 40,
  ["ge.Console:wait"] = 0,
}
function callForm(owner, sep, name, forms)
  local arguments = {}
  for i, form in ipairs(forms) do
    arguments[i] = form == "number" and numbers[owner .. sep .. name] or sample(form)
  end
  local n = #forms
  local target = tableOf(owner)
  if sep == "." then
    return pcall(target[name], unpack(arguments, 1, n))
  end
  -- A class function is called on the class table, a method on an object.
  local ok, message = pcall(target[name], target, unpack(arguments, 1, n))
  if ok then return ok, message end
  local object = sampleObject(owner)
  if not object then return false, message end
  return pcall(object[name], object, unpack(arguments, 1, n))
end
)";

// The refusals that mean the binding did not take the arguments' form.
bool refusesTheForm(const std::string& message)
{
    // The decision rests on the message text, so these phrases must match the wording of the
    // bindings; "argument #" is how Lua's own argument checks begin their complaint.
    for (const char* refusal : {"wrong number of arguments", "invalid arguments", "invalid 'self'", "argument #"})
        if (message.find(refusal) != std::string::npos)
            return true;
    // Other errors count as a form taken: the binding accepted the arguments and failed later, for
    // instance because no file named "sample" exists.
    return false;
}

} // namespace

// Every hand-written entry of the reference, called in each of its forms
// with sample values, is taken: the binding checks its calls against the
// very lines the reference prints.
TEST_F(LuaDeclaredFormsTest, EveryFormTheReferenceListsIsTaken)
{
    // The cases come from the generated reference itself, so a new hand-written entry is tested
    // without a change here, as long as the samples can make its argument types.
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    ASSERT_FALSE(reference.empty());
    // Run once before the loop, this chunk defines the globals callForm, sample and sampleObject,
    // whose tables live on as upvalues. It returns nothing, which eval shows as "nil"; a mistake
    // in the chunk would show as its error text instead.
    ASSERT_EQ(eval(kSamples), "nil");
    // Captures the owner, the separator, the name, the arguments and the result. From
    // "ge.Camera:unproject(source: Vec3) -> Vec3" it takes "ge.Camera", ":", "unproject", "source:
    // Vec3" and "Vec3". With a dot as separator the owner backs off to the last dot, so
    // "ge.setLoadLimits" splits into "ge" and "setLoadLimits". The argument list ends at the first
    // closing parenthesis, so a type must not contain one.
    static const std::regex entry(R"(^- `([\w.]+)([:.])(\w+)\(([^)]*)\) -> (.*)` \((class function, )?hand-written)");
    std::istringstream lines(reference);
    int forms = 0;
    std::string refused;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Headings, prose and entries that are not hand-written fall out here without a word,
        // which is why the number of matches is checked after the loop.
        if (!std::regex_search(line, match, entry))
            continue;
        // A function with several forms has a line for each, so this counts forms and not
        // functions.
        ++forms;
        std::string arguments;
        std::istringstream list(match[4].str());
        // Splits at each comma, so a type name must not contain one. An empty list yields no pass
        // at all, and the function is then called without arguments.
        for (std::string argument; std::getline(list, argument, ',');) {
            argument.erase(0, argument.find_first_not_of(' '));
            // Drops the parameter's name and keeps its type: in "viewport: Size" the separator is
            // at 8, so 10 characters go and "Size" is left. An argument listed by its type alone
            // has no separator and stays whole.
            const size_t named = argument.find(": ");
            if (named != std::string::npos)
                argument.erase(0, named + 2);
            // A variadic tail is called with nothing in its place. The others become quoted Lua
            // strings, so "viewport: Size, source: Vec3" ends up as "Size", "Vec3" inside the
            // braces of the table passed to callForm.
            if (argument != "...")
                arguments += (arguments.empty() ? "\"" : ", \"") + argument + "\"";
        }
        // For a colon entry callForm tries the class table first and then a sample object, so the
        // message seen here comes from the object's call when one could be made. Going through
        // pcall turns an error into a result, and the loop carries on to the next form.
        const std::string result =
            eval("local ok, message = callForm(\"" + match[1].str() + "\", \"" + match[2].str() + "\", \"" +
                 match[3].str() + "\", {" + arguments + "}) return ok and 'taken' or tostring(message)");
        // The samples leave autoreleased objects behind, and no frame runs inside this loop to
        // drain them; clearing after each form keeps hundreds of them from piling up.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        // A form the reference says raises (its section says why) must raise.
        if (match[5] == "raises" ? result == "taken" : result != "taken" && refusesTheForm(result))
            refused += "\n" + line + ": " + result;
    }
    // Guards against an empty pass: if the reference's line format changed and the pattern matched
    // nothing, refused would be empty too.
    EXPECT_GT(forms, 500);
    // The failures were gathered as the reference line with its message, so one run shows them
    // all.
    EXPECT_EQ(refused, "");
}

// A call in none of a function's forms names them all, as the reference
// prints them, before what the binding refused; the forms themselves are taken.
TEST_F(LuaDeclaredFormsTest, ACallInNoFormNamesTheForms)
{
    // Calls both forms, the one with viewport and destination and the one with just a source. The
    // type check is enough, since a refused form would raise and eval would return the error text
    // instead.
    EXPECT_EQ(eval(R"(
        local camera = ge.Camera:create()
        local viewport = {width = 64, height = 64}
        local far = camera:unproject(viewport, {x = 32, y = 32, z = 1}, {x = 0, y = 0, z = 0})
        local near = camera:unproject({x = 32, y = 32, z = 0})
        return type(far.x) .. " " .. type(near.z)
    )"),
              "number number");
    // The error keeps the script's line, whether the call is in a form or not.
    const std::string refused =
        eval("local camera = ge.Camera:create()\nlocal p = camera:unproject(viewport, {x = 1, y = 1, z = 0})");
    // The viewport of the earlier chunk was a local, so here the name is an unset global and the
    // first argument is nil. Two arguments fit neither the form of three nor the form of one. The
    // call stands on the chunk's second line, hence "]:2:".
    EXPECT_NE(refused.find("]:2: ge.Camera:unproject takes (viewport: Size, source: Vec3, destination: Vec3) -> Vec3 "
                           "or (source: Vec3) -> Vec3, not (nil, table): ge.Camera:unproject has wrong number of "
                           "arguments: 2, was expecting 3"),
              std::string::npos)
        << refused;
    // A table is what the function's form asks for, so the unknown key is refused by the binding
    // itself.
    const std::string inForm = eval("local limits = {bogus = 1}\nge.setLoadLimits(limits)");
    EXPECT_NE(inForm.find("]:2: "), std::string::npos) << inForm;
    // The list of forms belongs to calls that match none of them; an error raised within a
    // matching form must come through without it.
    EXPECT_EQ(inForm.find("takes"), std::string::npos) << inForm;
    // The number of arguments is right and their order is wrong, so the types alone decide. The
    // message names the object's own class, ge.MoveTo, although the form asks for
    // ge.ActionInterval, and the closing colon shows that the binding's own refusal follows.
    const std::string wrongOrder = eval("return ge.EaseOut:create(2, ge.MoveTo:create(1, {x = 0, y = 0}))");
    EXPECT_NE(wrongOrder.find("ge.EaseOut:create takes (ge.ActionInterval, number) -> ge.EaseOut, not (number, "
                              "ge.MoveTo): "),
              std::string::npos)
        << wrongOrder;
}
