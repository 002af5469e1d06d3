#!/usr/bin/env python3
"""Checks the README and the guides in docs/.

  check.py [ROOT]                 every relative link and #anchor resolves, and
                                  every class member a guide names exists
  check.py --first-lua [ROOT]     prints the README's first lua block
  check.py --compare OLD [ROOT]   lists what OLD (a former README) names that
                                  the README and the guides no longer do

The Lua API reference is written by the build, so the guides name it by its
path; a relative link into the build tree would not resolve in a checkout
and is refused. For the same reason members are checked against the sources:
a C++ `Class::member` against the files that declare the class or one of its
bases; a Lua `ge.Class:member` (`.member`, or the class without its table)
against the hand-written bindings' declarations, the names they register, and
the C++ class the generator binds, less what it leaves out.
"""
import argparse
import os
import re
import sys

LINK = re.compile(r"(?<!!)\[([^\]]*)\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*```")


def documents(root):
    """README.md and every guide, as (relative path, text)."""
    paths = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        paths += sorted("docs/" + name for name in os.listdir(docs) if name.endswith(".md"))
    result = []
    for path in paths:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            result.append((path, f.read()))
    return result


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, line


def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    text = re.sub(r"`|\*\*|\*", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    seen = {}
    result = set()
    for _, line in prose_lines(text):
        m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        base = slug(m.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else "%s-%d" % (base, count))
    return result


def check_links(root):
    problems = []
    texts = dict(documents(root))
    for path, text in texts.items():
        for number, line in prose_lines(text):
            for m in LINK.finditer(line):
                target = m.group(2)
                if re.match(r"^[a-z]+:", target):
                    continue
                where = "%s:%d: %s" % (path, number, target)
                file_part, _, anchor = target.partition("#")
                if file_part:
                    resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                    if resolved.split(os.sep)[0].startswith("build"):
                        problems.append(where + ": the build tree is not in a checkout; name the file by its path")
                        continue
                    if not os.path.exists(os.path.join(root, resolved)):
                        problems.append(where + ": no such file")
                        continue
                else:
                    resolved = path
                if anchor:
                    if not resolved.endswith(".md"):
                        problems.append(where + ": an anchor into a file that is not Markdown")
                    elif anchor not in anchors(texts.get(resolved) or open(os.path.join(root, resolved), encoding="utf-8").read()):
                        problems.append(where + ": no heading gives #" + anchor)
    # The README's map names every guide.
    readme = texts["README.md"]
    for path in texts:
        if path.startswith("docs/") and "(" + path + ")" not in readme:
            problems.append("README.md: the map of docs/ does not link " + path)
    return problems


def first_lua(root):
    inside = None
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        for line in f:
            if inside is None:
                if re.match(r"^```lua\s*$", line):
                    inside = []
            elif re.match(r"^```\s*$", line):
                return "".join(inside)
            else:
                inside.append(line)
    return None


UNIT = r"(?:\s?(?:MB|KB|GB|MiB|KiB|GiB|ms|s|px|%|×|bytes|B|fps|M|k|Hz|minutes|CPU-seconds))?"
WHOLE = r"\d(?:[\d,]*\d)?(?:\.\d+)?"
NUMBER = re.compile(r"(?<![\w.])[−-]?" + WHOLE + r"(?:[–-]" + WHOLE + r")?" + UNIT + r"(?![\w])")


def squash(text):
    return re.sub(r"\s+", " ", text.replace("`", "")).strip()


def facts(text):
    """What a text names: code spans, commands, options, constants, figures."""
    found = []
    inside = False
    indented = False  # an indented code block: four spaces after a blank line
    previous = ""
    for line in text.splitlines():
        stripped = line.strip()
        if FENCE.match(line):
            inside = not inside
        elif inside:
            if stripped:
                found.append(("code", stripped))
        else:
            indented = line.startswith("    ") and (indented or not previous.strip()) and bool(stripped)
            if indented:
                found.append(("code", stripped))
        previous = line
    flat = re.sub(r"\s+", " ", "\n".join(l for _, l in prose_lines(text)))
    for m in re.finditer(r"`([^`]+)`", flat):
        found.append(("span", m.group(1).strip()))
    bare = re.sub(r"`[^`]+`", " ", flat)
    for m in re.finditer(r"(?<![\w-])--[a-z][\w-]*", bare):
        found.append(("option", m.group(0)))
    for m in re.finditer(r"\b[A-Za-z_]\w*::\w+\b|\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b|\bbench_\w+|\bfuzz_\w+", bare):
        found.append(("name", m.group(0)))
    for m in NUMBER.finditer(bare):
        value = m.group(0).strip()
        digits = re.sub(r"\D", "", value)
        if len(digits) >= 2 or value != digits:
            found.append(("figure", value))
    seen, unique = set(), []
    for kind, value in found:
        if (kind, value) not in seen:
            seen.add((kind, value))
            unique.append((kind, value))
    return unique


def compare(old_text, root):
    new = squash("\n".join(text for _, text in documents(root)))
    missing = []
    for kind, value in facts(old_text):
        if squash(value) not in new:
            missing.append((kind, value))
    return missing


CPP_MEMBER = re.compile(r"(?<![\w.:])([A-Z]\w*)::(~?\w+)(…)?")
LUA_MEMBER = re.compile(r"(?<![\w.:])(?:(ge|geui|ges|geexp|sk)\.)?([A-Z]\w*)([:.])([A-Za-z_]\w*)(…)?")
LUA_TABLES = ("ge", "geui", "ges", "geexp", "sk")
# A file named by its class ("ListView.cpp") names no member.
EXTENSIONS = {"h", "cpp", "md", "lua", "luac", "py", "png", "json", "plist", "csb", "csd", "tmx", "txt", "api", "sh",
              "ttf", "fnt", "wav", "obj", "mtl", "pu", "material", "ExportJson", "atlas", "gebi", "bin"}
TYPE_DECLARATION = re.compile(r"\b(?:class|struct|enum\s+class|enum)\s+(?:GE_DLL\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?"
                              r"(?::\s*([^{;]*))?\{")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def body(text, start):
    """The text between the brace at start and the brace that closes it."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]


class Sources:
    """What the code declares: each type's names, bases and Lua bindings."""

    def __init__(self, root):
        self.names = {}  # a type's short name -> the identifiers of the files declaring it
        self.bases = {}  # a type's short name -> the short names of its bases
        self.lua_declared = {}  # a Lua class (short name) -> members the binding declarations give
        self.lua_bases = {}
        self.lua_to_cpp = {}  # a Lua class (short name) -> the C++ class's short name
        self.excluded = set()  # (C++ short name, member) the generator leaves out
        self.registered = {}  # a name a hand-written binding registers -> the files' text
        for folder in ("engine", "game"):
            for directory, _, files in os.walk(os.path.join(root, folder)):
                for name in files:
                    if name.endswith((".h", ".cpp")):
                        self._read_code(os.path.join(directory, name))
        for path in ("engine/scripting/lua-bindings/manual/manual-bindings.api", "game/modules/game-bindings.api"):
            if os.path.exists(os.path.join(root, path)):
                self._read_api(os.path.join(root, path))
        classes = os.path.join(root, "tools/bindings-generator/classes.txt")
        if os.path.exists(classes):
            with open(classes, encoding="utf-8") as f:
                for line in f:
                    words = line.split()
                    if len(words) >= 3 and words[0] == "exclude":
                        owner, _, member = words[1].rpartition("::")
                        self.excluded.add((owner.split("::")[-1], member))
                    elif len(words) >= 4 and not line.startswith("#") and "." in words[1]:
                        self.lua_to_cpp[words[1].split(".")[-1]] = words[2].split("::")[-1]

    def _read_code(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in TYPE_DECLARATION.finditer(text):
            name = m.group(1)
            self.names.setdefault(name, set()).update(IDENTIFIER.findall(body(text, m.end() - 1)))
            for base in re.findall(r"([A-Za-z_][\w:]*)\s*(?:<[^>]*>)?\s*(?:,|$)", m.group(2) or ""):
                self.bases.setdefault(name, set()).add(base.split("::")[-1])
        # Members defined outside the body, and the body's own names read there.
        for owner, member in re.findall(r"\b([A-Za-z_]\w*)::(~?\w+)", text):
            self.names.setdefault(owner, set()).add(member)
        if "/lua-bindings/manual/" in path or "/game/" in path.replace(os.sep, "/"):
            for name in re.findall(r'tolua_(?:function|variable|constant)\s*\(\s*\w+\s*,\s*"(\w+)"', text):
                self.registered.setdefault(name, []).append(text)

    def _read_api(self, path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                m = re.match(r"class\s+(\S+)(?:\s*:\s*(\S+))?", line)
                if m:
                    self.lua_declared.setdefault(m.group(1).split(".")[-1], set())
                    if m.group(2):
                        self.lua_bases.setdefault(m.group(1).split(".")[-1], set()).add(m.group(2).split(".")[-1])
                    continue
                m = re.match(r"(?:static\s+|note\s+|handler\s+)?([\w.]+)[:.](\w+)", line)
                if m and not line.startswith("#"):
                    self.lua_declared.setdefault(m.group(1).split(".")[-1], set()).add(m.group(2))

    def _line(self, name, table):
        """The type and every base above it, in a table of bases."""
        seen, todo = set(), [name]
        while todo:
            current = todo.pop()
            if current not in seen:
                seen.add(current)
                todo.extend(table.get(current, ()))
        return seen

    @staticmethod
    def _has(names, member, prefix):
        return any(n.startswith(member) for n in names) if prefix else member in names

    def cpp_knows(self, cls):
        return cls in self.names

    def cpp_has(self, cls, member, prefix=False):
        return any(self._has(self.names.get(c, ()), member, prefix) for c in self._line(cls, self.bases))

    def lua_knows(self, cls):
        return cls in self.lua_declared or cls in self.lua_to_cpp

    def lua_has(self, cls, member, prefix=False):
        for c in self._line(cls, self.lua_bases):
            if self._has(self.lua_declared.get(c, ()), member, prefix):
                return True
            cpp = self.lua_to_cpp.get(c)
            if cpp and (cpp, member) not in self.excluded and self.cpp_has(cpp, member, prefix):
                return True
        return any(cls in text for text in self.registered.get(member, ()))


def check_members(root):
    """Each Class::member, ge.Class:member and Class.member a document names
    that the code does not have."""
    sources = Sources(root)
    problems = []
    for path, text in documents(root):
        for number, line in enumerate(text.splitlines(), 1):
            for m in CPP_MEMBER.finditer(line):
                cls, member, prefix = m.group(1), m.group(2), bool(m.group(3))
                if sources.cpp_knows(cls) and not sources.cpp_has(cls, member, prefix):
                    problems.append("%s:%d: %s::%s: the code's %s has no such member" % (path, number, cls, member, cls))
            for m in LUA_MEMBER.finditer(line):
                table, cls, sep, member, prefix = m.group(1), m.group(2), m.group(3), m.group(4), bool(m.group(5))
                if member in EXTENSIONS or line[m.end():m.end() + 2] == "::":
                    continue
                shown = (table + "." if table else "") + cls + sep + member
                if not sources.lua_knows(cls):
                    if not table:
                        continue  # prose ("Note: …") or a C++ name
                    if not sources.cpp_knows(cls):
                        problems.append("%s:%d: %s.%s: no Lua class or enumeration of that name" % (path, number, table, cls))
                    elif not sources.cpp_has(cls, member, prefix):
                        problems.append("%s:%d: %s: the code's %s has no such member" % (path, number, shown, cls))
                elif not sources.lua_has(cls, member, prefix):
                    problems.append("%s:%d: %s: the Lua %s has no such member" % (path, number, shown, cls))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", nargs="?", default=".")
    parser.add_argument("--first-lua", action="store_true")
    parser.add_argument("--compare", metavar="OLD")
    args = parser.parse_args()
    if args.first_lua:
        block = first_lua(args.root)
        if block is None:
            print("README.md holds no lua block", file=sys.stderr)
            return 1
        sys.stdout.write(block)
        return 0
    if args.compare:
        with open(args.compare, encoding="utf-8") as f:
            missing = compare(f.read(), args.root)
        for kind, value in missing:
            print("%-7s %s" % (kind, value))
        print("%d missing" % len(missing))
        return 1 if missing else 0
    problems = check_links(args.root) + check_members(args.root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("docs: every link and anchor resolves, and every member named exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
