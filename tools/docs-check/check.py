#!/usr/bin/env python3
"""Checks the README and the guides in docs/.

  check.py [ROOT]                 every relative link and #anchor resolves
  check.py --first-lua [ROOT]     prints the README's first lua block
  check.py --compare OLD [ROOT]   lists what OLD (a former README) names that
                                  the README and the guides no longer do

The Lua API reference is written by the build, so the guides name it by its
path; a relative link into the build tree would not resolve in a checkout
and is refused.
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
    problems = check_links(args.root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("docs: every link and anchor resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
