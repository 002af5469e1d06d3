"""The docs check on small trees of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "check.py")


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    return root


def run(*args):
    done = subprocess.run([sys.executable, CHECK, *args], capture_output=True, text=True)
    return done.returncode, done.stdout


GUIDE = "# Guide\n\nFor guiding.\n\n## Load limits\n\n## A 3D game\n\n### Mistakes are said `once`\n"
README = "# x\n\n```lua\nrelease_print('first')\n```\n\n```lua\nsecond()\n```\n\n- [docs/guide.md](docs/guide.md)\n"


class DocsCheckTest(unittest.TestCase):
    def test_links_and_anchors_that_resolve_pass(self):
        root = tree({"README.md": README + "[a](docs/guide.md#load-limits) [b](#x) [c](https://example.org/)\n",
                     "docs/guide.md": GUIDE + "[r](../README.md#x) [s](#mistakes-are-said-once) [t](#a-3d-game)\n"})
        self.assertEqual(run(root)[0], 0)

    def test_each_broken_link_is_named(self):
        cases = {
            "[a](docs/none.md)": "no such file",
            "[a](docs/guide.md#no-such)": "no heading gives #no-such",
            "[a](#nowhere)": "no heading gives #nowhere",
            "[a](build/generated/lua-api.md)": "the build tree",
        }
        for link, reason in cases.items():
            root = tree({"README.md": README + link + "\n", "docs/guide.md": GUIDE})
            status, output = run(root)
            self.assertEqual(status, 1, link)
            self.assertIn(reason, output, link)

    def test_a_guide_the_map_leaves_out_fails(self):
        root = tree({"README.md": README, "docs/guide.md": GUIDE, "docs/other.md": "# Other\n"})
        status, output = run(root)
        self.assertEqual(status, 1)
        self.assertIn("does not link docs/other.md", output)

    def test_a_link_inside_code_is_not_a_link(self):
        root = tree({"README.md": README + "```\n[a](docs/none.md)\n```\n", "docs/guide.md": GUIDE})
        self.assertEqual(run(root)[0], 0)

    def test_first_lua_is_the_first_block(self):
        root = tree({"README.md": README, "docs/guide.md": GUIDE})
        self.assertEqual(run("--first-lua", root), (0, "release_print('first')\n"))

    def test_compare_names_what_the_new_set_lost(self):
        root = tree({"README.md": README, "docs/guide.md": GUIDE + "Holds 4 MiB and `--frames N`.\n"})
        old = os.path.join(root, "old.md")
        with open(old, "w", encoding="utf-8") as f:
            f.write("Holds 4 MiB and 409,600 bytes, `--frames N` and `--every K`.\n\n    bash scripts/x.sh\n")
        status, output = run("--compare", old, root)
        self.assertEqual(status, 1)
        self.assertIn("409,600 bytes", output)
        self.assertIn("--every K", output)
        self.assertIn("bash scripts/x.sh", output)
        self.assertNotIn("4 MiB", output)
        self.assertNotIn("--frames N", output)

    def test_a_member_the_code_does_not_have_is_named(self):
        code = {
            "engine/net/Connection.h": "struct Request {\n    long timeoutMs = 1;\n};\nclass Connection : public Base {\n"
                                       "public:\n    static constexpr int kMaxHeaderBytes = 4;\n    void send();\n};\n",
            "engine/net/Base.h": "class Base {\n    void close();\n    enum class Mode { FAST, SLOW };\n};\n",
            "engine/net/Connection.cpp": "int Connection::kept = 0;\n",
            "engine/scripting/lua-bindings/manual/manual-bindings.api":
                "class ge.Request : ge.Ref\nge.Request:open(string) -> nil\nnote ge.Request Properties: timeout\n",
            "engine/scripting/lua-bindings/manual/LuaRequest.cpp":
                'void reg() { tolua_usertype(L, "Request"); tolua_variable(L, "timeout", get, set); }\n',
            "tools/bindings-generator/classes.txt":
                "core ge.Connection ge::Connection engine/net/Connection.h\nexclude ge::Connection::send scripts never send\n",
        }
        cases = {
            # what a guide names: the line the check gives, or None when it exists
            "`Connection::kMaxHeaderBytes`": None,
            "`Connection::close` (a base's)": None,
            "`Connection::kept`, defined in the source": None,
            "`Connection::timeoutMs`": "Connection::timeoutMs: the code's Connection has no such member",
            "`Request::timeoutMs`": None,
            "`Connection::kMax…`": None,
            "`std::bad_alloc` and `Unknown::member`": None,
            "`ge.Connection:close`": None,
            "`ge.Connection:send`": "ge.Connection:send: the Lua Connection has no such member",
            "`ge.Connection:connect()`": "ge.Connection:connect: the Lua Connection has no such member",
            "`ge.Request:open`, `XRequest.timeout`": None,
            "`Request.timeout`": None,
            "`Request.timeoutMs`": "Request.timeoutMs: the Lua Request has no such member",
            "`ge.Mode.FAST`": None,
            "`ge.Mode.MEDIUM`": "ge.Mode.MEDIUM: the code's Mode has no such member",
            "`ge.Nowhere:call`": "ge.Nowhere: no Lua class or enumeration of that name",
            "`Connection.cpp`, `Note: this`": None,
        }
        for named, problem in cases.items():
            files = dict(code)
            files.update({"README.md": README, "docs/guide.md": GUIDE + named + "\n"})
            status, output = run(tree(files))
            if problem is None:
                self.assertEqual((status, output.count("\n")), (0, 1), named + ": " + output)
            else:
                self.assertEqual(status, 1, named)
                self.assertIn("docs/guide.md:10: " + problem, output, named)


if __name__ == "__main__":
    unittest.main()
