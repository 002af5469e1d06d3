#!/usr/bin/env python3
"""Lists the members of engine and game classes that keep a reference-counted
object (a class derived from ge::Ref) through a raw pointer or reference,
wherever it sits in the member's type, and fails unless each is in the allow
file with a reason. Owning pointers (Retained), weak handles (WeakHandle) and
the engine's retaining containers (Vector, Map) pass. Allow lines that name no
such member any more fail too, so the list stays true.

    check.py ROOT [--list] [--allowed FILE] [--jobs N]

The members are read from the compiler's view of the code (libclang): every
header of engine/ and game/ is parsed, and every .cpp file that defines a
class of its own.
"""
import os
import re
import sys

try:
    import clang.cindex as ci
except ImportError:
    # The Debian package installs the bindings for the system interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

LIBCLANG_CANDIDATES = [
    "/usr/lib/x86_64-linux-gnu/libclang-14.so.1",
    "/usr/lib/llvm-14/lib/libclang.so.1",
]
RESOURCE_DIRS = ["/usr/lib/llvm-14/lib/clang/14.0.6", "/usr/lib/clang/14.0.6"]
PACKAGES = ["luajit", "jsoncpp", "tinyxml2", "minizip", "libwebp", "libwebsockets", "egl", "glesv2", "openal",
            "fontconfig", "libxxhash", "speex", "speexdsp", "bullet", "polyclipping", "x11", "sndfile", "libcrypto"]
ROOT_CLASS = "ge::Ref"
# Their template argument is the object they keep: a counted T (or T*) there is held, not borrowed.
RETAINING = {"ge::Retained", "ge::WeakHandle", "ge::Vector", "ge::Map"}
SOURCE_TOPS = ("engine", "game")
SCHEMA_DIR = os.path.join("engine", "editor-support", "studio")
HEADER_SUFFIXES = (".h", ".hpp")
# A class body written in a .cpp file: such files are parsed on their own.
CLASS_BODY = re.compile(r"\b(?:class|struct|union)\b[^;{}()=]*\{")
# Parsed once into a precompiled header that every unit starts from: most of
# a unit's parse time is the standard library.
STANDARD_HEADERS = ["algorithm", "array", "atomic", "cctype", "cfloat", "chrono", "climits", "cmath", "condition_variable",
                    "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "deque", "fstream",
                    "functional", "initializer_list", "iterator", "limits", "list", "map", "memory", "mutex", "new",
                    "optional", "queue", "random", "set", "sstream", "stack", "stdexcept", "string", "system_error",
                    "thread", "tuple", "type_traits", "typeinfo", "unordered_map", "unordered_set", "utility",
                    "vector"]

K = ci.CursorKind
T = ci.TypeKind
CLASS_KINDS = {K.CLASS_DECL, K.STRUCT_DECL, K.UNION_DECL, K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
FUNCTION_KINDS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE,
                  K.CONVERSION_FUNCTION, K.LAMBDA_EXPR}
SCOPE_KINDS = {K.NAMESPACE, K.LINKAGE_SPEC, K.UNEXPOSED_DECL}
REFERENCE_KINDS = {T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE}
ARRAY_KINDS = {T.CONSTANTARRAY, T.INCOMPLETEARRAY, T.VARIABLEARRAY, T.DEPENDENTSIZEDARRAY}
FUNCTION_TYPES = {T.FUNCTIONPROTO, T.FUNCTIONNOPROTO}
FOR_SERIALIZATION = 0x10  # CXTranslationUnit_ForSerialization, which the bindings do not name


def load_libclang():
    if not ci.Config.loaded:
        for candidate in LIBCLANG_CANDIDATES:
            if os.path.exists(candidate):
                ci.Config.set_library_file(candidate)
                break


def compile_flags(root, folder):
    """The build's flags; the studio schemas are compiled into FOLDER as the build does."""
    import glob
    import subprocess
    flags = ["-x", "c++", "-std=c++17", "-I" + root, "-Wno-everything"]
    schemas = sorted(glob.glob(os.path.join(root, SCHEMA_DIR, "schemas", "*.fbs")))
    if schemas:
        subprocess.run(["flatc", "--cpp", "--scoped-enums", "-I", os.path.dirname(schemas[0]),
                        "-o", os.path.join(folder, "generated", SCHEMA_DIR)] + schemas, check=True, capture_output=True)
        flags.append("-I" + os.path.join(folder, "generated"))
    for resources in RESOURCE_DIRS:
        if os.path.isdir(resources):
            flags += ["-resource-dir", resources]
            break
    found = subprocess.run(["pkg-config", "--cflags"] + PACKAGES, capture_output=True, text=True).stdout.split()
    return flags + [flag for flag in found if flag.startswith("-I")]


def qualified(cursor):
    """The class or member name with every enclosing namespace, class and
    function: ge::ui::Widget, (anonymous)::Helper, ge::Loader::load()::Entry."""
    parts = []
    while cursor is not None and cursor.kind != K.TRANSLATION_UNIT:
        if cursor.kind in CLASS_KINDS or cursor.kind == K.NAMESPACE or cursor.kind in FUNCTION_KINDS:
            name = cursor.spelling
            if not name or name.startswith("("):
                name = "(anonymous)"
            parts.append(name + "()" if cursor.kind in FUNCTION_KINDS else name)
        cursor = cursor.semantic_parent
    return "::".join(reversed(parts))


def record_name(clang_type):
    return qualified(clang_type.get_declaration())


def template_arguments(clang_type):
    for index in range(max(clang_type.get_num_template_arguments(), 0)):
        argument = clang_type.get_template_argument_type(index)
        if argument.kind != T.INVALID:
            yield argument


def reached(clang_type, depth=0):
    """Names of the classes this type reaches through a raw pointer or
    reference: through pointers to pointers, arrays, aliases, the template
    arguments of any class and the result of function types."""
    if depth > 32:
        return
    clang_type = clang_type.get_canonical()
    kind = clang_type.kind
    if kind in REFERENCE_KINDS:
        pointee = clang_type.get_pointee().get_canonical()
        if pointee.kind == T.RECORD:
            yield record_name(pointee)
        yield from reached(pointee, depth + 1)
    elif kind in ARRAY_KINDS:
        yield from reached(clang_type.element_type, depth + 1)
    elif kind in FUNCTION_TYPES:
        # What a stored function hands out; its parameters are only lent to each call.
        yield from reached(clang_type.get_result(), depth + 1)
    elif kind == T.RECORD:
        keeps = record_name(clang_type) in RETAINING
        for argument in template_arguments(clang_type):
            if keeps and argument.get_canonical().kind == T.POINTER:
                argument = argument.get_canonical().get_pointee()
            yield from reached(argument, depth + 1)


def base_name(specifier):
    declaration = specifier.type.get_canonical().get_declaration()
    if declaration.kind != K.NO_DECL_FOUND:
        return qualified(declaration)
    for child in specifier.get_children():
        if child.kind in (K.TYPE_REF, K.TEMPLATE_REF) and child.referenced is not None:
            return qualified(child.referenced)
    return None


class Reader:
    """Collects from one translation unit the classes (with their bases) and
    the members (with the classes their type reaches) of the files it owns."""

    def __init__(self, root, owns):
        self.root = root
        self.owns = owns
        self.classes = []  # (name, [base names])
        self.members = []  # (location, path, class name, member, type spelling, [reached names])

    def file_of(self, cursor):
        location = cursor.location
        return location.file.name if location.file is not None else None

    def walk_scope(self, cursor):
        for child in cursor.get_children():
            path = self.file_of(child)
            if path is None or not self.owns(path):
                continue
            self.walk(child)

    def walk(self, cursor):
        kind = cursor.kind
        if kind in CLASS_KINDS:
            if cursor.is_definition():
                self.read_class(cursor)
        elif kind in SCOPE_KINDS:
            self.walk_scope(cursor)
        elif kind in FUNCTION_KINDS or kind.is_statement() or kind == K.VAR_DECL:
            # Classes written inside a function body.
            for child in cursor.get_children():
                if not child.kind.is_expression() or child.kind == K.LAMBDA_EXPR:
                    self.walk(child)

    def read_class(self, cursor):
        name = qualified(cursor)
        bases = []
        for child in cursor.get_children():
            kind = child.kind
            if kind == K.CXX_BASE_SPECIFIER:
                base = base_name(child)
                if base:
                    bases.append(base)
            elif kind == K.FIELD_DECL or (kind == K.VAR_DECL and child.semantic_parent == cursor):
                self.read_member(child, name)
            else:
                self.walk(child)
        self.classes.append((name, bases))

    def read_member(self, cursor, owner):
        targets = sorted(set(reached(cursor.type)))
        if targets:
            location = cursor.location
            path = os.path.relpath(location.file.name, self.root)
            self.members.append(((path, location.line, location.column), path, owner, cursor.spelling,
                                 cursor.type.spelling, targets))


def under(root, path):
    path = os.path.normpath(os.path.join(root, path))
    return any(path.startswith(os.path.join(root, top) + os.sep) for top in SOURCE_TOPS)


def precompile(flags, folder):
    """The standard headers as a precompiled header, or None when libclang cannot save one."""
    load_libclang()
    header = os.path.join(folder, "standard.h")
    with open(header, "w") as out:
        out.write("".join("#include <%s>\n" % name for name in STANDARD_HEADERS))
    unit = ci.Index.create().parse(header, args=flags + ["-x", "c++-header"],
                                   options=FOR_SERIALIZATION)
    try:
        unit.save(header + ".pch")
    except ci.TranslationUnitSaveError:
        return None
    return header + ".pch"


def read_unit(job):
    """Parses one translation unit, a .cpp file or all headers together, with
    function bodies only when a class is written in one."""
    root, flags, paths, bodies = job
    load_libclang()
    index = ci.Index.create()
    options = 0 if bodies else ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES
    own = {os.path.normpath(os.path.join(root, path)) for path in paths}
    if paths[0].endswith(".cpp"):
        unit = index.parse(os.path.join(root, paths[0]), args=flags, options=options)
        owns = lambda path: os.path.normpath(path) in own
    else:
        name = os.path.join(root, "ownership_headers.cpp")
        text = "".join('#include "%s"\n' % path for path in sorted(own))
        unit = index.parse(name, args=flags, unsaved_files=[(name, text)], options=options)
        # Files a header pulls in that are no header of their own (.inl) belong to their includer.
        owns = lambda path: os.path.normpath(path) in own or (
            under(root, path) and not path.endswith(HEADER_SUFFIXES + (".cpp",)))
    reader = Reader(root, owns)
    reader.walk_scope(unit.cursor)
    fatal = [str(d) for d in unit.diagnostics if d.severity >= ci.Diagnostic.Fatal]
    return reader.classes, reader.members, fatal


def class_in_block(text):
    """Whether a class body sits inside a function (or any other block than a
    namespace, class or linkage scope): such a file is parsed with its bodies."""
    stack = []
    start = 0
    for match in re.finditer(r"[{};]", text):
        if match.group() == "{":
            head = re.sub(r"\benum\s+(?:class|struct)\b", "enum", text[start:match.start()])
            is_class = re.search(r"\b(?:class|struct|union)\b", head) is not None and "(" not in head
            if is_class and "block" in stack:
                return True
            scope = is_class or "(" not in head and re.search(r"\b(?:namespace|enum)\b|\bextern\s*$", head)
            stack.append("scope" if scope else "block")
        elif match.group() == "}" and stack:
            stack.pop()
        start = match.end()
    return False


def sources(root):
    headers, units = [], []
    for top in SOURCE_TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.relpath(os.path.join(folder, name), root)
                if not name.endswith(HEADER_SUFFIXES + (".cpp",)):
                    continue
                text = open(os.path.join(root, path), errors="replace").read()
                text = re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])+'", " ", text, flags=re.S)
                if name.endswith(HEADER_SUFFIXES):
                    headers.append((path, class_in_block(text)))
                elif CLASS_BODY.search(text):
                    units.append((path, class_in_block(text)))
    return headers, units


def read_tree(root, jobs):
    import multiprocessing
    import tempfile
    root = os.path.abspath(root)
    headers, units = sources(root)  # (path, whether a class sits in a function body)
    with tempfile.TemporaryDirectory() as folder:
        flags = compile_flags(root, folder)
        pch = precompile(flags, folder)
        if pch:
            flags = flags + ["-include-pch", pch]
        # All headers go in one unit: they share most of what they include.
        work = [(root, flags, [path for path, _ in headers], any(bodies for _, bodies in headers))]
        work += [(root, flags, [path], bodies) for path, bodies in units]
        if jobs > 1:
            with multiprocessing.Pool(jobs) as pool:
                results = pool.map(read_unit, work, chunksize=1)
        else:
            results = [read_unit(job) for job in work]
    bases, members, fatal = {}, {}, []
    for classes, found, errors in results:
        for name, parents in classes:
            bases.setdefault(name, set()).update(parents)
        for member in found:
            members.setdefault(member[0], member)
        fatal += errors
    return bases, sorted(members.values()), sorted(set(fatal))


def counted_classes(bases):
    counted = {ROOT_CLASS}
    grew = True
    while grew:
        grew = False
        for name, parents in bases.items():
            if name not in counted and parents & counted:
                counted.add(name)
                grew = True
    return counted


def raw_members(root, jobs):
    bases, members, fatal = read_tree(root, jobs)
    counted = counted_classes(bases)
    raw = [(path, line, owner, member, spelling) for (_, line, _), path, owner, member, spelling, targets in members
           if counted.intersection(targets)]
    return raw, fatal


def read_allowed(path):
    allowed = {}
    errors = []
    for number, line in enumerate(open(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 1)
        if len(parts) < 2 or "::" not in parts[0]:
            errors.append(f"{path}:{number}: want 'namespace::Class::member reason'")
            continue
        allowed[parts[0]] = parts[1]
    return allowed, errors


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=".")
    parser.add_argument("--list", action="store_true", help="print every raw member, allowed or not")
    parser.add_argument("--allowed", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed.txt"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    allowed, errors = read_allowed(args.allowed)
    raw, fatal = raw_members(args.root, args.jobs)
    places = {}
    for path, line, owner, member, spelling in raw:
        key = f"{owner}::{member}"
        places.setdefault(key, []).append(f"{path}:{line}")
        if args.list:
            print(f"{key}\t{path}:{line}\t{spelling}")
        elif key not in allowed:
            errors.append(f"{path}:{line}: {key} keeps a counted object through a raw pointer ({spelling}); "
                          "hold it as Retained or WeakHandle, or list it in tools/ownership-check/allowed.txt with a reason")
    seen = set(places)
    for key in sorted(set(allowed) - seen):
        errors.append(f"allowed.txt: {key} names no raw pointer member any more; take its line out")
    for key, where in sorted(places.items()):
        if len(where) > 1:
            # Same-named classes in two files' anonymous namespaces, or in overloads of one function.
            errors.append(f"{key} names {len(where)} raw members ({', '.join(where)}); rename one class so that "
                          "an allow line speaks for one member")
    for message in fatal:
        print(f"ownership check: warning: {message}")
    if args.list:
        return 0
    for error in errors:
        print(error)
    print(f"ownership check: {len(seen)} raw members, {len(allowed)} allowed, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
