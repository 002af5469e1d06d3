#!/usr/bin/env python3
"""Lists the members of engine and game classes that keep a reference-counted
object (a class derived from ge::Ref) through a raw pointer, or a standard
container of raw pointers to one, and fails unless each is in the allow file
with a reason. Owning pointers (Retained), weak handles (WeakHandle) and the
engine's retaining containers (Vector, Map) pass. Allow lines that name no
such member any more fail too, so the list stays true.

    check.py ROOT [--list]   (--list prints every raw member, allowed or not)
"""
import os
import re
import sys

CONTAINERS = r"(?:std::)?(?:vector|list|deque|set|unordered_set|map|unordered_map|multimap|array|pair)"


def strip(source):
    source = re.sub(r"//[^\n]*", "", source)
    source = re.sub(r"/\*.*?\*/", "", source, flags=re.S)
    source = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', source)
    source = re.sub(r"'(?:\\.|[^'\\\n])'", "' '", source)
    return re.sub(r"^\s*#[^\n]*", "", source, flags=re.M)


def headers(root):
    for top in ("engine", "game"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(".h"):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root), strip(open(path, errors="replace").read())


CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:\w+\s+)?(\w+(?:::\w+)*)\s*(?:final\s*)?(?::([^{;]*))?$", re.S)


def walk(source):
    """Yields ("class", namespace, name, bases text) for each class head, and
    ("member", namespace, class name, statement) for each statement directly
    in a class body. The namespace is the enclosing one, "::"-joined."""
    stack = []  # ("ns", name), ("class", name) or ("block", None)
    text = ""
    for ch in source:
        if ch == "{":
            head = CLASS_HEAD.search(text.strip())
            ns = re.search(r"\bnamespace\s*([\w:]*)\s*$", text)
            if ns:
                stack.append(("ns", ns.group(1) or "(anonymous)"))
            elif head and "(" not in text and "=" not in text:
                stack.append(("class", head.group(1)))
                yield ("class", namespace_of(stack[:-1]), head.group(1), head.group(2) or "")
            else:
                stack.append(("block", None))
            text = ""
        elif ch == "}":
            if stack:
                stack.pop()
            text = ""
        elif ch == ";":
            if stack and stack[-1][0] == "class":
                yield ("member", namespace_of(stack), stack[-1][1], text)
            text = ""
        else:
            text += ch
            if ch == ":" and re.search(r"\b(public|protected|private)\s*:$", text):
                text = ""


def namespace_of(stack):
    return "::".join(name for kind, name in stack if kind == "ns")


def base_names(bases):
    names = set()
    for base in re.split(r",(?![^<]*>)", bases):
        base = re.sub(r"\b(public|protected|private|virtual)\b", "", base)
        base = re.sub(r"<.*", "", base).strip()
        if base:
            names.add(base.split("::")[-1])
    return names


class Classes:
    """Which class names stand for counted classes, in which namespace. A name
    is looked up in the namespace of its use first, then outwards, then
    anywhere (names that two namespaces use differently are resolved by the
    innermost)."""

    def __init__(self, sources):
        self.bases = {}  # (namespace, name) -> base names
        for _, source in sources:
            for kind, namespace, name, extra in walk(source):
                if kind == "class":
                    self.bases.setdefault((namespace, name), set()).update(base_names(extra))
        self.counted = {("ge", "Ref")}
        grew = True
        while grew:
            grew = False
            for key, parents in self.bases.items():
                if key not in self.counted and any(self.is_counted(p, key[0]) for p in parents):
                    self.counted.add(key)
                    grew = True

    def resolve(self, name, namespace):
        parts = name.split("::")
        name = parts[-1]
        if len(parts) > 1 and parts[0]:
            namespace = "::".join(parts[:-1])
        scopes = namespace.split("::") if namespace else []
        for depth in range(len(scopes), -1, -1):
            key = ("::".join(scopes[:depth]), name)
            if key in self.bases or key in self.counted:
                return key
        for key in self.bases:
            if key[1] == name:
                return key
        return None

    def is_counted(self, name, namespace):
        return self.resolve(name, namespace) in self.counted


MEMBER = re.compile(r"^(?:(?:mutable|static|const|inline)\s+)*(?P<type>[\w:<>,\s\*&]+?)\s*(?P<name>\b\w+)\s*(?:\[[^\]]*\])?\s*(?:=.*|\{.*)?$", re.S)


def raw_counted(type_text, namespace, classes):
    """True when this member type keeps a counted object by raw pointer."""
    type_text = " ".join(type_text.split())
    if re.match(r"^(?:ge::)?(?:Retained|WeakHandle|Vector|Map)\s*<", type_text):
        return False
    plain = re.match(r"^(?:const\s+)?([\w:]+)\s*\*(?:\s*const)?$", type_text)
    if plain:
        return classes.is_counted(plain.group(1), namespace)
    if re.match(r"^" + CONTAINERS + r"\s*<", type_text):
        return any(classes.is_counted(inner, namespace)
                   for inner in re.findall(r"(?:const\s+)?([\w:]+)\s*\*", type_text))
    return False


def raw_members(root):
    sources = list(headers(root))
    classes = Classes(sources)
    for path, source in sources:
        for kind, namespace, owner, statement in walk(source):
            if kind != "member":
                continue
            statement = " ".join(statement.split())
            if not statement or "(" in statement.split("=")[0] or statement.startswith(("using ", "typedef ", "friend ", "static ", "enum ")):
                continue
            match = MEMBER.match(statement)
            if not match:
                continue
            if raw_counted(match.group("type"), namespace, classes):
                yield path, owner, match.group("name"), statement


def read_allowed(path):
    allowed = {}
    errors = []
    for number, line in enumerate(open(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 1)
        if len(parts) < 2 or "::" not in parts[0]:
            errors.append(f"{path}:{number}: want 'Class::member reason'")
            continue
        allowed[parts[0]] = parts[1]
    return allowed, errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    allowed, errors = read_allowed(os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed.txt"))
    seen = set()
    for path, owner, member, statement in raw_members(root):
        key = f"{owner}::{member}"
        seen.add(key)
        if "--list" in sys.argv:
            print(f"{key}\t{path}\t{statement}")
        elif key not in allowed:
            errors.append(f"{path}: {key} keeps a counted object through a raw pointer ({statement}); "
                          "hold it as Retained or WeakHandle, or list it in tools/ownership-check/allowed.txt with a reason")
    for key in sorted(set(allowed) - seen):
        errors.append(f"allowed.txt: {key} names no raw pointer member any more; take its line out")
    if "--list" in sys.argv:
        return 0
    for error in errors:
        print(error)
    print(f"ownership check: {len(seen)} raw members, {len(allowed)} allowed, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
