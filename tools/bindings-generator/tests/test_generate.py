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


def run(lines):
    out = tempfile.mkdtemp()
    listing = os.path.join(out, "classes.txt")
    with open(listing, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines) + "\n")
    result = subprocess.run(
        [sys.executable, GENERATOR, "--root", ROOT, "--out", out, "--resource-dir", RESOURCE_DIR,
         "--include", "/usr/include/luajit-2.1", listing],
        capture_output=True, text=True)
    return result, out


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
            "exclude ge::Ref::setScriptHandle",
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
        self.assertIn('ge::lua::noOverload(L, "ge.Node:addChild", argc, {1, 2, 3}, "lua_ge_Node_addChild")', body)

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
        self.assertIn('push_object_vector_to_lua(L, "ge.Node"', text)

    def test_unsupported_signatures_are_listed_not_bound(self):
        skipped = read(self.out, "bindings.skipped")
        self.assertIn("ge::Node::enumerateChildren", skipped)

    def test_unknown_class_fails(self):
        result, _ = run(["core ge.Nothing ge::Nothing engine/scene/Node.h"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ge::Nothing", result.stderr)

    def test_malformed_line_fails(self):
        result, _ = run(["core ge.Node"])
        self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
