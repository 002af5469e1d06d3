#!/usr/bin/python3
"""Writes the Lua bindings of the engine classes named in a class list.

Reads the engine's public headers with libclang and writes, for every listed
class, one C++ file with a wrapper per public method (overloads chosen by
argument count, arguments type-tested through the shared binding helpers)
and its registration, plus one file per module that registers the module's
classes in list order.

Usage: generate.py --root SRC --out DIR [--resource-dir DIR] [--include DIR...] LIST
"""

import argparse
import os
import re
import sys
from collections import OrderedDict

import clang.cindex as ci

LIBCLANG_CANDIDATES = [
    "/usr/lib/x86_64-linux-gnu/libclang-14.so.1",
    "/usr/lib/llvm-14/lib/libclang.so.1",
]

# Value types with a reader and a pusher in the helpers, by canonical spelling.
VALUE_TYPES = {
    "ge::Vec2", "ge::Vec3", "ge::Vec4", "ge::Quaternion", "ge::Size", "ge::Rect",
    "ge::Color3B", "ge::Color4B", "ge::Color4F", "ge::BlendFunc", "ge::AffineTransform",
    "ge::Mat4", "ge::Value",
}
STRING_TYPES = {"std::basic_string<char>", "std::string", "std::__cxx11::basic_string<char>"}
# Methods named like a Lua keyword get this suffix in Lua ("end" -> "endToLua").
LUA_KEYWORDS = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local",
                "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"}
NUMBER_KINDS = {
    ci.TypeKind.INT, ci.TypeKind.UINT, ci.TypeKind.SHORT, ci.TypeKind.USHORT,
    ci.TypeKind.LONG, ci.TypeKind.ULONG, ci.TypeKind.LONGLONG, ci.TypeKind.ULONGLONG,
    ci.TypeKind.UCHAR, ci.TypeKind.SCHAR, ci.TypeKind.CHAR_S, ci.TypeKind.FLOAT,
    ci.TypeKind.DOUBLE,
}


class ClassEntry:
    def __init__(self, module, lua_name, cpp_name, header):
        self.module = module
        self.lua_name = lua_name
        self.cpp_name = cpp_name
        self.header = header
        self.namespace, self.short_name = lua_name.rsplit(".", 1)
        self.cursor = None

    @property
    def ident(self):
        return self.lua_name.replace(".", "_")


def read_class_list(path):
    """One class per line: module, Lua name, C++ name, header; or 'exclude cpp::Class::method'.
    '#' starts a comment."""
    entries, excluded = [], set()
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) == 2 and fields[0] == "exclude":
                excluded.add(fields[1])
            elif len(fields) == 4:
                entries.append(ClassEntry(*fields))
            else:
                raise SystemExit("%s:%d: expected 'module lua.Name cpp::Name header.h' or 'exclude cpp::Class::method'"
                                 % (path, number))
    return entries, excluded


def lua_method_name(name):
    return name + "ToLua" if name in LUA_KEYWORDS else name


def qualified_name(cursor):
    parts = []
    while cursor is not None and cursor.kind != ci.CursorKind.TRANSLATION_UNIT:
        if cursor.spelling:
            parts.append(cursor.spelling)
        cursor = cursor.semantic_parent
    return "::".join(reversed(parts))


def collect_classes(tu):
    found = {}
    def walk(cursor):
        for child in cursor.get_children():
            if child.kind in (ci.CursorKind.NAMESPACE,):
                walk(child)
            elif child.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL) and child.is_definition():
                found[qualified_name(child)] = child
                walk(child)
    walk(tu.cursor)
    return found


def bases_of(cursor):
    for child in cursor.get_children():
        if child.kind == ci.CursorKind.CXX_BASE_SPECIFIER and child.access_specifier == ci.AccessSpecifier.PUBLIC:
            definition = child.type.get_declaration().get_definition()
            if definition is not None:
                yield definition


def derives_from(cursor, name):
    if qualified_name(cursor) == name:
        return True
    return any(derives_from(base, name) for base in bases_of(cursor))


class Generator:
    def __init__(self, entries, classes, root, excluded=()):
        self.entries = entries
        self.excluded = set(excluded)
        self.by_cpp = {entry.cpp_name: entry for entry in entries}
        self.classes = classes
        self.root = os.path.abspath(root)
        self.skipped = []

    # ---- types

    def listed_ancestor(self, cursor):
        """The nearest listed class among the class and its bases."""
        entry = self.by_cpp.get(qualified_name(cursor))
        if entry:
            return entry
        for base in bases_of(cursor):
            found = self.listed_ancestor(base)
            if found:
                return found
        return None

    def header_of(self, cursor):
        location = cursor.location.file
        if location is None:
            return None
        path = os.path.abspath(location.name)
        if path.startswith(self.root + os.sep):
            return os.path.relpath(path, self.root)
        return None

    def argument(self, param_type, includes):
        """(storage type, reader call format) or None when not supported."""
        kind = param_type.kind
        if kind == ci.TypeKind.RVALUEREFERENCE:
            return None
        if kind == ci.TypeKind.LVALUEREFERENCE:
            pointee = param_type.get_pointee()
            if not pointee.is_const_qualified():
                return None
            param_type = pointee
        canonical = param_type.get_canonical()
        if canonical.kind == ci.TypeKind.BOOL:
            return "bool", "ge::lua::read(L, {index}, &{name})"
        if canonical.kind in NUMBER_KINDS:
            return canonical.spelling.replace("const ", ""), "ge::lua::read(L, {index}, &{name})"
        if canonical.kind == ci.TypeKind.ENUM:
            declaration = canonical.get_declaration()
            if declaration.access_specifier not in (ci.AccessSpecifier.PUBLIC, ci.AccessSpecifier.INVALID):
                return None
            return qualified_name(declaration), "ge::lua::read(L, {index}, &{name})"
        spelling = canonical.spelling.replace("const ", "")
        if canonical.kind == ci.TypeKind.RECORD:
            if spelling in VALUE_TYPES:
                return spelling, "ge::lua::read(L, {index}, &{name})"
            if spelling in STRING_TYPES:
                return "std::string", "ge::lua::read(L, {index}, &{name})"
            return None
        if canonical.kind == ci.TypeKind.POINTER:
            pointee = canonical.get_pointee()
            if pointee.kind in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR) and pointee.is_const_qualified():
                return "ge::lua::CString", "ge::lua::read(L, {index}, &{name})"
            if pointee.kind == ci.TypeKind.RECORD:
                declaration = pointee.get_declaration().get_definition()
                entry = self.by_cpp.get(qualified_name(declaration)) if declaration else None
                if entry:
                    includes.add(entry.header)
                    const = "const " if pointee.is_const_qualified() else ""
                    return ("%s%s*" % (const, entry.cpp_name),
                            'ge::lua::readObject(L, {index}, &{name}, "%s")' % entry.lua_name)
        return None

    def result(self, result_type, includes):
        """Format of the push of a value named {value}, None when not supported, '' for void."""
        if result_type.kind == ci.TypeKind.VOID:
            return ""
        if result_type.kind == ci.TypeKind.LVALUEREFERENCE:
            result_type = result_type.get_pointee()
        canonical = result_type.get_canonical()
        spelling = canonical.spelling.replace("const ", "")
        if canonical.kind in NUMBER_KINDS or canonical.kind in (ci.TypeKind.BOOL, ci.TypeKind.ENUM):
            return "ge::lua::push(L, {value});"
        if canonical.kind == ci.TypeKind.RECORD:
            if spelling in VALUE_TYPES or spelling in STRING_TYPES:
                return "ge::lua::push(L, {value});"
            declaration = canonical.get_declaration()
            if qualified_name(declaration) == "ge::Vector" and canonical.get_num_template_arguments() == 1:
                element = canonical.get_template_argument_type(0)
                if element.kind == ci.TypeKind.POINTER:
                    target = element.get_pointee().get_declaration().get_definition()
                    entry = self.listed_ancestor(target) if target else None
                    if entry and derives_from(target, "ge::Ref"):
                        includes.add(self.header_of(target) or entry.header)
                        return 'push_object_vector_to_lua(L, "%s", {value});' % entry.lua_name
            return None
        if canonical.kind == ci.TypeKind.POINTER:
            pointee = canonical.get_pointee()
            if pointee.kind in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR):
                return "ge::lua::push(L, static_cast<const char*>({value}));"
            if pointee.kind == ci.TypeKind.RECORD:
                target = pointee.get_declaration().get_definition()
                entry = self.listed_ancestor(target) if target else None
                if entry:
                    header = self.header_of(target)
                    if header:
                        includes.add(header)
                    cast = "const_cast<%s*>({value})" % qualified_name(target) if pointee.is_const_qualified() \
                        else "{value}"
                    return 'push_object_to_lua(L, "%s", %s);' % (entry.lua_name, cast)
        return None

    # ---- methods

    def methods_of(self, cursor, first=True):
        """Public methods of the class and of its unlisted bases."""
        for child in cursor.get_children():
            if child.kind == ci.CursorKind.CXX_METHOD and child.access_specifier == ci.AccessSpecifier.PUBLIC:
                yield child
        for base in bases_of(cursor):
            if qualified_name(base) not in self.by_cpp:
                yield from self.methods_of(base, False)

    def overloads(self, entry, includes):
        groups = OrderedDict()
        seen = set()
        for method in self.methods_of(entry.cursor):
            name = method.spelling
            if name.startswith("operator") or "%s::%s" % (qualified_name(method.semantic_parent), name) in self.excluded:
                continue
            params = list(method.get_arguments())
            arguments = []
            defaults = 0
            for param in params:
                mapped = self.argument(param.type, includes)
                if mapped is None:
                    break
                arguments.append(mapped)
                if any(child.kind.is_expression() for child in param.get_children()):
                    defaults += 1
            push = self.result(method.result_type, includes)
            if len(arguments) != len(params) or push is None or method.type.is_function_variadic():
                self.skipped.append("%s::%s" % (entry.cpp_name, method.displayname))
                continue
            signature = (name, method.is_static_method(), tuple(a[0] for a in arguments))
            if signature in seen:
                continue
            seen.add(signature)
            groups.setdefault(name, []).append((method, arguments, defaults, push))
        return groups

    def wrapper(self, entry, name, overloads):
        binding = "lua_%s_%s" % (entry.ident, name)
        lua_qualified = "%s:%s" % (entry.lua_name, lua_method_name(name))
        static = all(method.is_static_method() for method, _, _, _ in overloads)
        lines = ["static int %s(lua_State* L)" % binding, "{"]
        if not static:
            lines.append('    auto* self = ge::lua::self<%s>(L, "%s", "%s");'
                         % (entry.cpp_name, entry.lua_name, binding))
        lines.append("    const int argc = lua_gettop(L) - 1;")
        counts = []
        for method, arguments, defaults, push in overloads:
            for count in range(len(arguments) - defaults, len(arguments) + 1):
                if count not in counts:
                    counts.append(count)
                lines.append("    if (argc == %d) {" % count)
                names = ["arg%d" % i for i in range(count)]
                for (storage, _), arg in zip(arguments, names):
                    lines.append("        %s %s{};" % (storage, arg))
                reads = " && ".join(read.format(index=i + 2, name=arg)
                                    for (_, read), arg, i in zip(arguments, names, range(count)))
                callee = ("%s::%s" % (entry.cpp_name, name)) if method.is_static_method() else "self->%s" % name
                call = "%s(%s)" % (callee, ", ".join(names))
                body = []
                if push:
                    body.append("            " + push.format(value=call))
                    body.append("            return 1;")
                else:
                    body.append("            %s;" % call)
                    body.append("            return 0;")
                if reads:
                    lines.append("        if (%s) {" % reads)
                    lines.extend(body)
                    lines.append("        }")
                else:
                    lines.extend(line[4:] for line in body)
                lines.append("    }")
        lines.append('    return ge::lua::noOverload(L, "%s", argc, {%s}, "%s");'
                     % (lua_qualified, ", ".join(str(c) for c in counts), binding))
        lines.append("}")
        return binding, "\n".join(lines)

    def lua_base(self, entry):
        for base in bases_of(entry.cursor):
            found = self.listed_ancestor(base)
            if found:
                return found.lua_name
        return ""

    def class_file(self, entry):
        includes = {entry.header}
        groups = self.overloads(entry, includes)
        wrappers = [self.wrapper(entry, name, overloads) for name, overloads in groups.items()]
        out = [
            "// Generated by tools/bindings-generator from the engine's headers. Do not edit.",
            '#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"',
        ]
        out += ['#include "%s"' % header for header in sorted(h for h in includes if h)]
        out += ["", "#include <tolua++.h>", "", "#include <typeinfo>", "", "namespace {", ""]
        for _, text in wrappers:
            out += [text, ""]
        out += ["} // namespace", ""]
        out += ["int lua_register_%s(lua_State* L)" % entry.ident, "{",
                '    tolua_cclass(L, "%s", "%s", "%s", nullptr);' % (entry.short_name, entry.lua_name,
                                                                      self.lua_base(entry)),
                '    tolua_beginmodule(L, "%s");' % entry.short_name]
        for (binding, _), name in zip(wrappers, groups.keys()):
            out.append('    tolua_function(L, "%s", %s);' % (lua_method_name(name), binding))
        out += ["    tolua_endmodule(L);",
                '    lua_type_by_type_id[typeid(%s).name()] = "%s";' % (entry.cpp_name, entry.lua_name),
                '    lua_type_by_class_name["%s"] = "%s";' % (entry.cpp_name.rsplit("::", 1)[-1], entry.lua_name),
                "    return 1;", "}", ""]
        return "\n".join(out), [lua_method_name(name) for name in groups.keys()]

    def module_file(self, module, entries):
        out = ["// Generated by tools/bindings-generator from the engine's headers. Do not edit.",
               "#include <tolua++.h>", ""]
        for entry in entries:
            out.append("int lua_register_%s(lua_State* L);" % entry.ident)
        out += ["", "int register_all_ge_%s(lua_State* L)" % module, "{", "    tolua_open(L);"]
        for entry in entries:
            out.append('    tolua_usertype(L, "%s");' % entry.lua_name)
        out += ["    tolua_module(L, nullptr, 0);", "    tolua_beginmodule(L, nullptr);"]
        namespace = None
        for entry in entries:
            if entry.namespace != namespace:
                if namespace is not None:
                    out.append("    tolua_endmodule(L);")
                namespace = entry.namespace
                out.append('    tolua_module(L, "%s", 0);' % namespace)
                out.append('    tolua_beginmodule(L, "%s");' % namespace)
            out.append("    lua_register_%s(L);" % entry.ident)
        if namespace is not None:
            out.append("    tolua_endmodule(L);")
        out += ["    tolua_endmodule(L);", "    return 1;", "}", ""]
        return "\n".join(out)


def order_by_bases(entries, generator):
    """List order, moved only where a base must come before its class."""
    placed, result = set(), []
    def place(entry, trail=()):
        if entry.lua_name in placed or entry in trail:
            return
        for base in bases_of(entry.cursor):
            found = generator.listed_ancestor(base)
            if found and found.module == entry.module:
                place(found, trail + (entry,))
        placed.add(entry.lua_name)
        result.append(entry)
    for entry in entries:
        place(entry)
    return result


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--resource-dir", default="")
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--depfile", default="", help="writes the headers read, for the build's dependency scan")
    parser.add_argument("--modules", default="core,experimental,physics",
                        help="modules that get a registration function even when empty")
    parser.add_argument("list")
    args = parser.parse_args(argv)

    for candidate in LIBCLANG_CANDIDATES:
        if os.path.exists(candidate):
            ci.Config.set_library_file(candidate)
            break

    entries, excluded = read_class_list(args.list)
    source = "".join('#include "%s"\n' % entry.header for entry in entries)
    flags = ["-x", "c++", "-std=c++17", "-I" + args.root] + ["-I" + d for d in args.include]
    if args.resource_dir:
        flags += ["-resource-dir", args.resource_dir]
    tu = ci.Index.create().parse("bindings_input.cpp", args=flags, unsaved_files=[("bindings_input.cpp", source)],
                                 options=ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    for diagnostic in errors:
        print("generate.py: %s" % diagnostic, file=sys.stderr)
    if errors:
        return 1

    classes = collect_classes(tu)
    for entry in entries:
        entry.cursor = classes.get(entry.cpp_name)
        if entry.cursor is None:
            print("generate.py: class %s not found in %s" % (entry.cpp_name, entry.header), file=sys.stderr)
            return 1

    generator = Generator(entries, classes, args.root, excluded)
    os.makedirs(args.out, exist_ok=True)
    manifest = []
    for entry in entries:
        text, methods = generator.class_file(entry)
        write_if_changed(os.path.join(args.out, "lua_%s_auto.cpp" % entry.ident), text)
        manifest.append("%s %s" % (entry.lua_name, " ".join(methods)))
    modules = OrderedDict((name, []) for name in args.modules.split(","))
    for entry in order_by_bases(entries, generator):
        modules.setdefault(entry.module, []).append(entry)
    for module, members in modules.items():
        write_if_changed(os.path.join(args.out, "lua_ge_%s_auto.cpp" % module), generator.module_file(module, members))
    write_if_changed(os.path.join(args.out, "bindings.manifest"), "\n".join(manifest) + "\n")
    write_if_changed(os.path.join(args.out, "bindings.skipped"), "\n".join(generator.skipped) + "\n")
    if args.depfile:
        headers = sorted({os.path.abspath(include.include.name) for include in tu.get_includes()
                          if os.path.abspath(include.include.name).startswith(os.path.abspath(args.root))})
        target = os.path.join(args.out, "bindings.manifest")
        with open(args.depfile, "w", encoding="utf-8") as handle:
            handle.write("%s: %s\n" % (target.replace(" ", "\\ "), " ".join(h.replace(" ", "\\ ") for h in headers)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
