"""Runs the generator on lists of engine classes and checks what it writes."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "generate.py")
ROOT = os.environ.get("GE_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..", "..")))
RESOURCE_DIR = os.environ.get("GE_CLANG_RESOURCE_DIR", "/usr/lib/llvm-14/lib/clang/14.0.6")


def run(lines, manual=None, root=ROOT, more_manual=None):
    out = tempfile.mkdtemp()
    listing = os.path.join(out, "classes.txt")
    with open(listing, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines) + "\n")
    extra = []
    for name, declarations in (("manual.api", manual), ("more.api", more_manual)):
        if declarations is not None:
            extra += ["--manual", os.path.join(out, name)]
            with open(extra[-1], "w", encoding="utf-8") as handle:
                handle.write("\n".join(declarations) + "\n")
    result = subprocess.run(
        [sys.executable, GENERATOR, "--root", root, "--out", out, "--resource-dir", RESOURCE_DIR,
         "--include", "/usr/include/luajit-2.1", "--include", ROOT] + extra + [listing],
        capture_output=True, text=True)
    return result, out


def function_body(text, binding):
    body = text[text.index("static int %s(" % binding):]
    return body[:body.index("\n}\n")]


def counts_of(body):
    return sorted(set(int(c) for c in re.findall(r"if \(argc == (\d+)\)", body)))


def read(out, name):
    with open(os.path.join(out, name), encoding="utf-8") as handle:
        return handle.read()


class GeneratorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result, cls.out = run([
            "core ge.Ref ge::Ref engine/foundation/Ref.h",
            "core ge.Node ge::Node engine/scene/Node.h",
            "core ge.Scene ge::Scene engine/scene/Scene.h",
            "extra ge.Touch ge::Touch engine/foundation/Touch.h",
            "exclude ge::Ref::setScriptHandle host bookkeeping",
        ])

    def test_every_listed_class_gets_a_file_and_a_registration(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        for ident in ("ge_Ref", "ge_Node", "ge_Scene", "ge_Touch"):
            text = read(self.out, "lua_%s_auto.cpp" % ident)
            self.assertIn("int lua_register_%s(lua_State* L)" % ident, text)
        core = read(self.out, "lua_ge_core_auto.cpp")
        self.assertLess(core.index("lua_register_ge_Ref(L)"), core.index("lua_register_ge_Node(L)"))
        self.assertIn("register_all_ge_extra", read(self.out, "lua_ge_extra_auto.cpp"))
        # Modules with no classes yet still register (as nothing).
        self.assertIn("register_all_ge_physics", read(self.out, "lua_ge_physics_auto.cpp"))

    def test_manifest_lists_public_methods_and_not_excluded_ones(self):
        manifest = dict(line.split(" ", 1) for line in read(self.out, "bindings.manifest").splitlines())
        node = manifest["ge.Node"].split()
        for name in ("create", "setPosition", "getPosition", "addChild", "getChildren", "setColor"):
            self.assertIn(name, node)
        self.assertNotIn("setScriptHandle", manifest["ge.Ref"].split())
        self.assertNotIn("operator=", manifest["ge.Ref"])

    def test_overloads_are_chosen_by_argument_count(self):
        text = read(self.out, "lua_ge_Node_auto.cpp")
        body = text[text.index("static int lua_ge_Node_addChild"):]
        body = body[:body.index("\n}\n")]
        counts = sorted(set(int(c) for c in re.findall(r"if \(argc == (\d+)\)", body)))
        self.assertEqual(counts, [1, 2, 3])
        self.assertIn('ge::lua::readObject(L, 2, &arg0, "ge.Node")', body)
        self.assertIn('mismatch.check(ge::lua::readObject(L, 2, &arg0, "ge.Node"), 2, 1, "ge.Node")', body)
        self.assertIn('ge::lua::noOverload(L, "ge.Node:addChild", argc, {1, 2, 3}, "lua_ge_Node_addChild", mismatch)',
                      body)

    def test_default_arguments_give_several_counts(self):
        text = read(self.out, "lua_ge_Node_auto.cpp")
        body = text[text.index("static int lua_ge_Node_removeChild("):]
        body = body[:body.index("\n}\n")]
        self.assertIn("if (argc == 1)", body)
        self.assertIn("if (argc == 2)", body)

    def test_objects_are_pushed_under_their_class_and_self_is_type_tested(self):
        text = read(self.out, "lua_ge_Node_auto.cpp")
        self.assertIn('push_object_to_lua(L, "ge.Node", ge::Node::create())', text)
        self.assertIn('ge::lua::self<ge::Node>(L, "ge.Node", "lua_ge_Node_setPosition")', text)
        self.assertIn('tolua_cclass(L, "Node", "ge.Node", "ge.Ref", nullptr)', text)
        self.assertIn('ge::lua::pushObjects(L, "ge.Node", self->getChildren())', text)

    def test_objects_of_unbound_subclasses_are_recognised_by_their_nearest_bound_class(self):
        text = read(self.out, "lua_ge_Scene_auto.cpp")
        self.assertIn('toluafix_add_class_test("ge.Scene", 2, [](const ge::Ref* object) {\n'
                      '        return dynamic_cast<const ge::Scene*>(object) != nullptr;', text)
        self.assertIn('toluafix_add_class_test("ge.Ref", 0,', read(self.out, "lua_ge_Ref_auto.cpp"))

    def test_unsupported_signatures_are_listed_not_bound(self):
        skipped = read(self.out, "bindings.skipped")
        self.assertIn("ge::Node::enumerateChildren", skipped)

    def test_unknown_class_fails(self):
        result, _ = run(["core ge.Nothing ge::Nothing engine/scene/Node.h"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ge::Nothing", result.stderr)

    def test_malformed_line_fails(self):
        for lines in (["core ge.Node"], ["exclude ge::Node::setParent"], ["new"]):
            result, _ = run(lines)
            self.assertNotEqual(result.returncode, 0, lines)


class BindingShapesTest(unittest.TestCase):
    """What the generator makes of the engine's signatures, and the reference it writes."""

    @classmethod
    def setUpClass(cls):
        cls.result, cls.out = run([
            "core ge.Ref ge::Ref engine/foundation/Ref.h",
            "core ge.Node ge::Node engine/scene/Node.h",
            "core ge.Scene ge::Scene engine/scene/Scene.h",
            "core ge.Camera ge::Camera engine/scene/Camera.h",
            "core ge.Sprite ge::Sprite engine/scene/Sprite.h",
            "core ge.SpriteBatchNode ge::SpriteBatchNode engine/scene/SpriteBatchNode.h",
            "core ge.PolygonInfo ge::PolygonInfo engine/scene/PolygonInfo.h",
            "core ge.Console ge::Console engine/director/Console.h",
            "core ge.Event ge::Event engine/foundation/Event.h",
            "core ge.EventCustom ge::EventCustom engine/foundation/Event.h",
            "core ge.EventDispatcher ge::EventDispatcher engine/foundation/EventDispatcher.h",
            "core ge.Director ge::Director engine/foundation/Director.h",
            "core ge.Label ge::Label engine/text/Label.h",
            "core ge.FileUtils ge::FileUtils engine/foundation/FileUtils.h",
            "new ge::EventCustom",
            "exclude ge::Node::setParent addChild sets the parent",
            "exclude ge::Console::sendToClient writes to any descriptor",
            "count ge::Director::getInstance B",
            "object ge::Node::addChild a missing child is a mistake",
            "hold ge::Node::onExit its handlers may free it",
            "load ge::Sprite::create reads the image it names",
        ], manual=[
            "# a comment",
            "note ge.Ref Release only what you retained.",
            "  # an indented comment",
            "note ge.Node A colour is \"#rrggbb\": a note keeps its # signs.",
            "note ge.Node:getChildren The children in the order they are drawn.",
            "note ge.GLNode:load Reads the file at once.",
            "note ge.Node:noSuchFunction A section of its own.",
            "class ge.GLNode : ge.Node",
            "ge.GLNode:create() -> ge.GLNode",
            "ge.Node:getPosition() -> number, number",
            "ge.Node:getPosition(Vec2) -> Vec2",
            "ge.Node:setAnchorPoint(Vec2) -> nil",
            "ge.Node:setAnchorPoint(x: number, y: number) -> nil",
            "ge.utils.findChildren(ge.Node, string) -> {ge.Node}",
            "static load ge.GLNode:createFromFile(string) -> ge.GLNode",
            "static ge.GLNode:createWith(handler: function) -> ge.GLNode",
            "handler ge.GLNode:createWith function(node: ge.GLNode, event: number); event 0 draw, 1 done",
            "ge.GLNode:load(string) -> nil",
            "ge.GLNode:load(string, function) -> nil",
            "ge.GLNode:load(string, string, function) -> nil",
            "handler ge.GLNode:load function(loaded: bool)",
        ])
        assert cls.result.returncode == 0, cls.result.stderr
        cls.manifest = dict(line.split(" ", 1) for line in read(cls.out, "bindings.manifest").splitlines())
        cls.api = read(cls.out, "lua-api.md")

    def test_an_exclusion_reaches_every_derived_class(self):
        for cls in ("ge.Node", "ge.Scene", "ge.Sprite", "ge.SpriteBatchNode", "ge.Camera"):
            self.assertNotIn("setParent", self.manifest[cls].split(), cls)
        self.assertNotIn("sendToClient", self.manifest["ge.Console"].split())
        self.assertNotIn("setParent", self.api)

    def test_overrides_of_a_function_a_base_binds_by_hand_are_left_to_the_base(self):
        # Sprite overrides setAnchorPoint; the hand-written ge.Node function takes both forms and calls it.
        self.assertNotIn("setAnchorPoint", self.manifest["ge.Sprite"].split())
        self.assertNotIn("ge.Sprite:setAnchorPoint", self.api)
        self.assertIn("- `ge.Node:setAnchorPoint(x: number, y: number) -> nil` (hand-written)", self.api)
        # Functions the base does not bind by hand stay generated for the class.
        self.assertIn("setPosition", self.manifest["ge.Sprite"].split())

    def test_object_lines_make_object_arguments_required_in_derived_classes_too(self):
        for ident, binding in (("ge_Node", "lua_ge_Node_addChild"), ("ge_Sprite", "lua_ge_Sprite_addChild")):
            body = function_body(read(self.out, "lua_%s_auto.cpp" % ident), binding)
            self.assertIn('ge::lua::readPresentObject(L, 2, &arg0, "ge.Node")', body)
            self.assertNotIn("readObject(", body)
        self.assertIn("- `ge.Node:addChild(child: ge.Node (not nil)) -> nil`\n", self.api)
        self.assertIn('readObject(L, 2, &arg0, "ge.Node")',
                      function_body(read(self.out, "lua_ge_Node_auto.cpp"), "lua_ge_Node_removeChild"))

    def test_hold_lines_hold_the_object_in_derived_classes_too(self):
        for ident, binding in (("ge_Node", "lua_ge_Node_onExit"), ("ge_Camera", "lua_ge_Camera_onExit")):
            body = function_body(read(self.out, "lua_%s_auto.cpp" % ident), binding)
            self.assertIn("const ge::KeepAlive keep(self);", body)
        self.assertNotIn("KeepAlive", function_body(read(self.out, "lua_ge_Node_auto.cpp"), "lua_ge_Node_onEnter"))

    def test_load_lines_raise_a_cut_load_and_are_noted_beside_the_forms_naming_a_file(self):
        body = function_body(read(self.out, "lua_ge_Sprite_auto.cpp"), "lua_ge_Sprite_create")
        self.assertIn("const ge::lua::LoadWatch watch;", body)
        self.assertIn("watch.raiseIfCut(L);", body)
        self.assertNotIn("LoadWatch", function_body(read(self.out, "lua_ge_Sprite_auto.cpp"), "lua_ge_Sprite_setFlippedX"))
        self.assertIn("- `ge.Sprite:create(filename: string) -> ge.Sprite` (class function) (a load: raises when a "
                      "limit of ge.setLoadLimits cuts it)\n", self.api)
        self.assertIn("- `ge.Sprite:create() -> ge.Sprite` (class function)\n", self.api)
        self.assertIn("- `ge.GLNode:createFromFile(string) -> ge.GLNode` (class function, hand-written) (a load: raises "
                      "when a limit of ge.setLoadLimits cuts it)\n", self.api)

    def test_text_and_length_pair_is_one_lua_string(self):
        body = function_body(read(self.out, "lua_ge_Console_auto.cpp"), "lua_ge_Console_sendToConnectedClient")
        self.assertEqual(counts_of(body), [2])
        self.assertRegex(body, r"self->sendToConnectedClient\(arg0, arg1\.data\(\), static_cast<[a-z ]+>\(arg1\.size\(\)\)\)")
        self.assertIn("std::string arg1{};", body)

    def test_class_functions_count_from_after_the_class_table_or_from_the_first_value(self):
        body = function_body(read(self.out, "lua_ge_Director_auto.cpp"), "lua_ge_Director_getInstance")
        self.assertIn('const int first = ge::lua::firstArgument(L, "ge.Director");', body)
        self.assertIn("const int argc = lua_gettop(L) - first + 1;", body)
        body = function_body(read(self.out, "lua_ge_Node_auto.cpp"), "lua_ge_Node_create")
        self.assertNotIn("ge::lua::self<", body)

    def test_overloads_hidden_by_an_override_stay_callable(self):
        for ident, binding in (("ge_SpriteBatchNode", "lua_ge_SpriteBatchNode_addChild"),
                               ("ge_Sprite", "lua_ge_Sprite_addChild")):
            body = function_body(read(self.out, "lua_%s_auto.cpp" % ident), binding)
            self.assertEqual(counts_of(body), [1, 2, 3], binding)
            self.assertIn("static_cast<ge::Node*>(self)->addChild(arg0)", body)
        # A base's class functions make the base: ge.SpriteBatchNode:create() would answer a plain node.
        self.assertNotIn("ge::Node::create()", read(self.out, "lua_ge_SpriteBatchNode_auto.cpp"))

    def test_trailing_defaults_that_do_not_convert_leave_the_shorter_counts(self):
        body = function_body(read(self.out, "lua_ge_EventDispatcher_auto.cpp"),
                             "lua_ge_EventDispatcher_dispatchCustomEvent")
        self.assertEqual(counts_of(body), [1])

    def test_converted_types_and_object_arrays_are_bound(self):
        for cls, method in (("ge.Label", "getTTFConfig"), ("ge.Label", "setTTFConfig"),
                            ("ge.Scene", "getCameras"), ("ge.Sprite", "getPolygonInfo"),
                            ("ge.FileUtils", "getValueMapFromFile"), ("ge.FileUtils", "setSearchPaths"),
                            ("ge.FileUtils", "writeValueVectorToFile"), ("ge.FileUtils", "getSearchPaths")):
            self.assertIn(method, self.manifest[cls].split(), cls + ":" + method)
        sprite = read(self.out, "lua_ge_Sprite_auto.cpp")
        self.assertIn('ge::lua::pushOwnedCopy(L, "ge.PolygonInfo", self->getPolygonInfo())', sprite)
        scene = read(self.out, "lua_ge_Scene_auto.cpp")
        self.assertIn('ge::lua::pushObjects(L, "ge.Camera", self->getCameras())', scene)

    def test_new_constructs_only_listed_classes(self):
        body = function_body(read(self.out, "lua_ge_EventCustom_auto.cpp"), "lua_ge_EventCustom_new")
        self.assertIn('ge::lua::pushNew(L, "ge.EventCustom", new (std::nothrow) ge::EventCustom(arg0))', body)
        self.assertNotIn("new", self.manifest["ge.Node"].split())

    def test_reference_lists_classes_bases_forms_and_hand_written_functions(self):
        self.assertIn("## ge.Node\n\nBase: ge.Ref\n", self.api)
        self.assertIn("- `ge.Node:addChild(child: ge.Node (not nil), localZOrder: number, name: string) -> nil`\n",
                      self.api)
        self.assertIn("- `ge.Node:getChildren() -> {ge.Node}`\n", self.api)
        self.assertIn("- `ge.Console:sendToConnectedClient(fd: number, data: string) -> bool`\n", self.api)
        self.assertIn("- `ge.Node:create() -> ge.Node` (class function)\n", self.api)
        self.assertIn("## ge.GLNode\n\nBase: ge.Node\n", self.api)
        self.assertIn("## ge.Ref\n\nBase: none\n\nRelease only what you retained.\n", self.api)
        self.assertIn("\nA colour is \"#rrggbb\": a note keeps its # signs.\n", self.api)
        self.assertNotIn("indented comment", self.api)
        self.assertIn("- `ge.utils.findChildren(ge.Node, string) -> {ge.Node}` (hand-written)", self.api)
        # A hand-written function replaces the generated one of its name, as it does at start-up.
        section = self.api[self.api.index("## ge.Node\n"):]
        section = section[:section.index("\n## ")]
        position = [line for line in section.splitlines() if line.startswith("- `ge.Node:getPosition(")]
        self.assertEqual(position, ["- `ge.Node:getPosition() -> number, number` (hand-written)",
                                    "- `ge.Node:getPosition(Vec2) -> Vec2` (hand-written)"])

    def test_hand_written_forms_are_written_as_the_data_the_host_checks_calls_against(self):
        source = read(self.out, "lua_declared_forms_auto.cpp")
        # One entry per function, its forms in order, the text exactly the reference's.
        self.assertIn('{"ge.Node", \':\', "setAnchorPoint", false, ', source)
        self.assertIn('{"Vec2", "(Vec2) -> nil"},\n    {"number,number", "(x: number, y: number) -> nil"},', source)
        self.assertIn('{"ge.utils", \'.\', "findChildren", false, ', source)
        self.assertIn('{"ge.GLNode", \':\', "createWith", true, ', source)
        self.assertIn('{"string,string,function", "(string, string, function) -> nil"},', source)
        self.assertIn('{"", "() -> number, number"},', source)
        for text in re.findall(r'\{"[^"]*", "(\([^"]*)"\},', source):
            self.assertIn(text, self.api)

    def test_reference_lists_enumerations_with_their_values_and_handlers_with_their_events(self):
        self.assertIn("Enumeration `ge.Event.Type`: TOUCH = 0, KEYBOARD = 1, ACCELERATION = 2, MOUSE = 3,", self.api)
        self.assertIn("- `ge.Event:getType() -> ge.Event.Type`\n", self.api)
        # An enumeration declared outside a listed class gets a section of its own.
        self.assertIn("## ge.TextHAlignment\n\nEnumeration `ge.TextHAlignment`: ALIGN_LEFT = 0, ALIGN_CENTER = 1, "
                      "ALIGN_RIGHT = 2\n\n## ", self.api)
        self.assertIn("- `ge.GLNode:createWith(handler: function) -> ge.GLNode` (class function, hand-written)\n"
                      "  - handler: function(node: ge.GLNode, event: number); event 0 draw, 1 done\n", self.api)

    def test_every_form_that_takes_a_handler_is_followed_by_its_description(self):
        self.assertIn("- `ge.GLNode:load(string) -> nil` (hand-written)\n"
                      "- `ge.GLNode:load(string, function) -> nil` (hand-written)\n"
                      "  - handler: function(loaded: bool)\n"
                      "- `ge.GLNode:load(string, string, function) -> nil` (hand-written)\n"
                      "  - handler: function(loaded: bool)\n", self.api)

    def test_enumerations_are_registered_as_tables_of_their_values(self):
        core = read(self.out, "lua_ge_core_auto.cpp")
        self.assertRegex(core, r'const ge::lua::EnumerationValue kCoreValues\d+\[\] = \{\{"ALIGN_LEFT", 0\}, '
                               r'\{"ALIGN_CENTER", 1\}, \{"ALIGN_RIGHT", 2\}\};')
        self.assertIn('{"ge.TextHAlignment", kCoreValues', core)
        self.assertIn('{"ge.Label.OverflowMode", kCoreValues', core)
        # Installed after the classes, so a class's enumerations go into its table.
        self.assertLess(core.index("lua_register_ge_Label(L);"), core.index("ge::lua::registerEnumerations(L, "))

    def test_enumeration_arguments_take_only_their_values(self):
        body = function_body(read(self.out, "lua_ge_Label_auto.cpp"), "lua_ge_Label_setOverflow")
        self.assertIn('mismatch.check(ge::lua::readEnum(L, 2, &arg0, {0, 1, 2, 3}, false), 2, 1, '
                      '"ge.Label.OverflowMode")', body)

    def test_wrong_count_form_is_chosen_per_function(self):
        director = read(self.out, "lua_ge_Director_auto.cpp")
        self.assertIn('"lua_ge_Director_getInstance", mismatch, ge::lua::kCountFormB);',
                      function_body(director, "lua_ge_Director_getInstance"))
        self.assertIn('"lua_ge_Director_hasInstance", mismatch);', function_body(director, "lua_ge_Director_hasInstance"))
        result, _ = run(["count ge::Director::getInstance E"])
        self.assertNotEqual(result.returncode, 0)

    def test_a_note_on_a_function_follows_its_forms(self):
        # Generated or hand-written, after the last form and its handler line.
        self.assertIn("- `ge.Node:getChildren() -> {ge.Node}`\n  - The children in the order they are drawn.\n",
                      self.api)
        self.assertIn("- `ge.GLNode:load(string, string, function) -> nil` (hand-written)\n"
                      "  - handler: function(loaded: bool)\n  - Reads the file at once.\n", self.api)
        self.assertIn("## ge.Node:noSuchFunction\n\nA section of its own.\n", self.api)

    def test_declarations_of_several_files_are_merged(self):
        result, out = run(["core ge.Ref ge::Ref engine/foundation/Ref.h"],
                          manual=["ge.Node:getName() -> string", "handler ge.Node:call function()"],
                          more_manual=["class Game : ge.Ref", "static Game:create(n: number) -> Game",
                                       "note Game What the game adds.", "handler ge.Node:call function(n: number)",
                                       "ge.Node:call(handler: function) -> nil"])
        self.assertEqual(result.returncode, 0, result.stderr)
        reference = read(out, "lua-api.md")
        for text in ["- `ge.Node:getName() -> string` (hand-written)", "## Game\n\nBase: ge.Ref\n\nWhat the game adds.",
                     "- `Game:create(n: number) -> Game` (class function, hand-written)",
                     "  - handler: function()\n  - handler: function(n: number)"]:
            self.assertIn(text, reference)
        forms = read(out, "lua_declared_forms_auto.cpp")
        self.assertIn('{"Game", \':\', "create", true,', forms)

    def test_malformed_declaration_fails(self):
        result, _ = run(["core ge.Ref ge::Ref engine/foundation/Ref.h"], manual=["ge.Node:getPosition -> number"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("manual.api:1", result.stderr)


class TemplateBasesTest(unittest.TestCase):
    """Classes derived from an instance of a class template keep their listed bases above it."""

    ACTIONS = [
        "core ge.Ref ge::Ref engine/foundation/Ref.h",
        "core ge.Action ge::Action engine/actions/Action.h",
        "core ge.FiniteTimeAction ge::FiniteTimeAction engine/actions/Action.h",
        "core ge.ActionInterval ge::ActionInterval engine/actions/ActionInterval.h",
        "core ge.GridAction ge::GridAction engine/actions/ActionGrid.h",
        "core ge.Grid3DAction ge::Grid3DAction engine/actions/ActionGrid.h",
        "core ge.TiledGrid3DAction ge::TiledGrid3DAction engine/actions/ActionGrid.h",
    ]

    @classmethod
    def setUpClass(cls):
        cls.result, cls.out = run(cls.ACTIONS + [
            "core ge.Waves3D ge::Waves3D engine/actions/ActionGrid3D.h",
            "core ge.Twirl ge::Twirl engine/actions/ActionGrid3D.h",
            "core ge.JumpTiles3D ge::JumpTiles3D engine/actions/ActionTiledGrid.h",
            "core ge.Properties ge::Properties engine/foundation/Properties.h",
        ])
        assert cls.result.returncode == 0, cls.result.stderr
        cls.manifest = dict(line.split(" ", 1) for line in read(cls.out, "bindings.manifest").splitlines())
        cls.api = read(cls.out, "lua-api.md")

    def test_the_nearest_listed_class_above_the_template_is_the_base(self):
        # Two levels of templates (WaveGridAction<K> : AmplitudeGridAction<K> : K), and one.
        for lua_name, base in (("ge.Waves3D", "ge.Grid3DAction"), ("ge.Twirl", "ge.Grid3DAction"),
                               ("ge.JumpTiles3D", "ge.TiledGrid3DAction")):
            self.assertIn("## %s\n\nBase: %s\n" % (lua_name, base), self.api)
            text = read(self.out, "lua_%s_auto.cpp" % lua_name.replace(".", "_"))
            self.assertIn('tolua_cclass(L, "%s", "%s", "%s", nullptr);' % (lua_name.split(".")[1], lua_name, base),
                          text)

    def test_the_templates_methods_are_bound_on_the_class(self):
        for lua_name in ("ge.Waves3D", "ge.Twirl", "ge.JumpTiles3D"):
            self.assertIn("getAmplitude", self.manifest[lua_name].split())
        self.assertIn("initWithDuration", self.manifest["ge.Waves3D"].split())

    def test_the_compiler_checks_each_registered_base(self):
        self.assertIn('static_assert(std::is_base_of<ge::Grid3DAction, ge::Waves3D>::value, '
                      '"ge.Waves3D is registered under ge.Grid3DAction");',
                      read(self.out, "lua_ge_Waves3D_auto.cpp"))
        # A class with no listed base is checked against every other class with none.
        self.assertIn('static_assert(!std::is_base_of<ge::Properties, ge::Ref>::value, '
                      '"ge.Ref derives from ge.Properties but is registered with no base");',
                      read(self.out, "lua_ge_Ref_auto.cpp"))

    def test_a_base_the_generator_cannot_follow_fails_the_run(self):
        root = tempfile.mkdtemp()
        os.makedirs(os.path.join(root, "fixture"))
        with open(os.path.join(root, "fixture", "Hidden.h"), "w", encoding="utf-8") as handle:
            handle.write("#pragma once\n#include \"engine/foundation/Ref.h\"\n"
                         "namespace ge {\n"
                         "struct RefHolder { using Base = Ref; };\n"
                         "template <class Holder> class Through : public Holder::Base {};\n"
                         "class Hidden : public Through<RefHolder> {};\n"
                         "}\n")
        result, _ = run(["core ge.Ref ge::Ref engine/foundation/Ref.h",
                         "core ge.Hidden ge::Hidden fixture/Hidden.h"], root=root)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ge::Hidden derives from Holder::Base", result.stderr)


if __name__ == "__main__":
    unittest.main()
