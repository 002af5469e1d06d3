"""The ownership check on a small tree: every ordinary way to write a raw
pointer to a counted class as a member fails it, the owning and weak holders
pass, and the allow file is keyed by the full name and kept true."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check.py")

FILES = {
    "engine/foundation/Ref.h": """
        #pragma once
        #include <vector>
        namespace ge {
        class Ref {
        public:
            virtual ~Ref() = default;
        };
        template <class T> class Retained { T* _object = nullptr; };
        template <class T> class WeakHandle { T* _object = nullptr; };
        template <class T> class Vector { std::vector<T> _items; };
        } // namespace ge
        """,
    "engine/scene/Holder.h": """
        #pragma once
        #include <atomic>
        #include <functional>
        #include <map>
        #include <optional>
        #include <tuple>
        #include <vector>
        #include "engine/foundation/Ref.h"
        namespace ge {
        class Node : public Ref {};
        class Sprite : public Node {};
        struct Plain {};
        using NodeAlias = Node*;
        typedef Sprite* SpritePtr;

        class Holder {
            Node* plain;
            Node* initialised = nullptr;
            const Sprite* constant;
            Node* array[4];
            std::vector<Node*> list;
            std::map<int, Node*> byId;
            Node* braced{};
            Node *first, *second;
            Node** indirect;
            NodeAlias aliased;
            SpritePtr typedefed;
            std::atomic<Node*> atomic;
            std::optional<Node*> maybe;
            std::tuple<Node*, int> tuple;
            std::function<Node*()> make;
            Node& reference;
            static Node* shared;
            struct Inner {
                Node* nested;
            };
            template <class T> struct Box {
                T value;
                Node* boxed;
            };

            // These hold their object, or no counted one.
            Retained<Node> kept;
            WeakHandle<Sprite> watched;
            Vector<Node*> children;
            Plain* notCounted;
            int* number;
            std::function<void(Node*)> lent;
        };

        namespace ui {
        class Holder {
            Node* plain;
        };
        } // namespace ui
        } // namespace ge
        """,
    "engine/scene/Holder.cpp": """
        #include "engine/scene/Holder.h"
        namespace {
        class Local {
            ge::Node* inSource;
        };
        } // namespace
        namespace ge {
        void build()
        {
            struct Step {
                Node* local;
            };
        }
        } // namespace ge
        """,
}

RAW = {
    "ge::Holder::" + name
    for name in ("plain", "initialised", "constant", "array", "list", "byId", "braced", "first", "second", "indirect",
                 "aliased", "typedefed", "atomic", "maybe", "tuple", "make", "reference", "shared")
} | {"ge::Holder::Inner::nested", "ge::Holder::Box::boxed", "ge::ui::Holder::plain", "(anonymous)::Local::inSource",
     "ge::build()::Step::local"}


class OwnershipCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.root = cls.folder.name
        for path, text in FILES.items():
            os.makedirs(os.path.join(cls.root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(cls.root, path), "w") as out:
                out.write(textwrap.dedent(text))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_check(self, allowed_lines, *extra):
        allowed = os.path.join(self.root, "allowed.txt")
        with open(allowed, "w") as out:
            out.write("".join(line + "\n" for line in allowed_lines))
        return subprocess.run([sys.executable, CHECK, self.root, "--allowed", allowed, "--jobs", "2", *extra],
                              capture_output=True, text=True)

    def test_every_spelling_of_a_raw_member_is_found_and_nothing_else(self):
        result = self.run_check([], "--list")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        found = {line.split("\t")[0] for line in result.stdout.splitlines() if "\t" in line}
        self.assertEqual(found, RAW)

    def test_the_allow_file_passes_only_what_it_names_by_full_name(self):
        every = sorted(key + " a reason" for key in RAW)
        cases = [
            # (allow lines, passes, text the output must hold)
            (every, True, "0 problems"),
            ([line for line in every if not line.startswith("ge::ui::Holder::plain ")], False,
             "ge::ui::Holder::plain keeps a counted object"),
            ([line for line in every if not line.startswith("ge::Holder::make ")], False,
             "ge::Holder::make keeps a counted object"),
            # The short name no longer covers a class of another namespace.
            ([line for line in every if not line.startswith("ge::ui::")] + ["Holder::plain a reason"], False,
             "ge::ui::Holder::plain keeps a counted object"),
            (every + ["ge::Holder::kept a reason"], False, "ge::Holder::kept names no raw pointer member any more"),
        ]
        for lines, passes, text in cases:
            with self.subTest(text=text):
                result = self.run_check(lines)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                self.assertIn(text, result.stdout)

    def test_one_key_for_two_members_fails(self):
        # Another file's anonymous namespace with a class of the same name.
        other = os.path.join(self.root, "engine", "scene", "Other.cpp")
        with open(other, "w") as out:
            out.write('#include "engine/scene/Holder.h"\nnamespace {\nclass Local {\n    ge::Node* inSource;\n};\n}\n')
        try:
            result = self.run_check(sorted(key + " a reason" for key in RAW))
        finally:
            os.remove(other)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("(anonymous)::Local::inSource names 2 raw members", result.stdout)


if __name__ == "__main__":
    unittest.main()
