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

# Value types with a reader and a pusher in the helpers, by canonical spelling,
# and the form the reference gives them.
VALUE_TYPES = {
    "ge::Vec2": "Vec2", "ge::Vec3": "Vec3", "ge::Vec4": "Vec4", "ge::Quaternion": "Quaternion",
    "ge::Size": "Size", "ge::Rect": "Rect", "ge::Color3B": "Color3B", "ge::Color4B": "Color4B",
    "ge::Color4F": "Color4F", "ge::BlendFunc": "BlendFunc", "ge::AffineTransform": "AffineTransform",
    "ge::Mat4": "Mat4", "ge::Value": "Value",
}
# Records the conversion library converts, by declaration name (their canonical
# spellings are template instances or need their header).
CONVERTED_TYPES = {
    "ge::FontDefinition": "FontDefinition", "ge::TTFConfig": "TTFConfig",
    "ge::studio::timeline::AnimationInfo": "AnimationInfo",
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


# The wrong-count texts a binding can raise (the helpers' kCountForm*), by the letter a 'count' line gives.
COUNT_FORMS = {"A": "ge::lua::kCountFormA", "B": "ge::lua::kCountFormB", "C": "ge::lua::kCountFormC",
               "D": "ge::lua::kCountFormD"}


def read_class_list(path):
    """One class per line: module, Lua name, C++ name, header; 'exclude cpp::Class::method reason...';
    'new cpp::Class' for a class that scripts construct; 'count cpp::Class::method FORM' for a function
    whose wrong-count text is not the common form A; 'object cpp::Class::method reason...' for a method
    whose engine-object arguments may not be nil; 'hold cpp::Class::method reason...' for a method
    whose call holds the object it is called on; 'load cpp::Class::method reason...' for a method
    that runs a load, whose binding raises the load's refusal when a limit cut it. '#' starts a
    comment. Answers the entries, the exclusions with their reasons, the constructed classes, the
    count forms, the methods that take no nil object, the methods that hold theirs and the loads."""
    entries, excluded, constructed, forms, required, held, loads = ([], OrderedDict(), [], {}, OrderedDict(),
                                                                     OrderedDict(), OrderedDict())
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            # A comment is a line of its own: a note may write "#rrggbb".
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if fields[0] == "exclude" and len(fields) >= 3 and "::" in fields[1]:
                excluded[fields[1]] = " ".join(fields[2:])
            elif fields[0] == "new" and len(fields) == 2:
                constructed.append(fields[1])
            elif fields[0] == "count" and len(fields) == 3 and "::" in fields[1] and fields[2] in COUNT_FORMS:
                forms[fields[1]] = fields[2]
            elif fields[0] == "object" and len(fields) >= 3 and "::" in fields[1]:
                required[fields[1]] = " ".join(fields[2:])
            elif fields[0] == "hold" and len(fields) >= 3 and "::" in fields[1]:
                held[fields[1]] = " ".join(fields[2:])
            elif fields[0] == "load" and len(fields) >= 3 and "::" in fields[1]:
                loads[fields[1]] = " ".join(fields[2:])
            elif len(fields) == 4 and fields[0] not in ("exclude", "new", "count", "object", "hold", "load"):
                entries.append(ClassEntry(*fields))
            else:
                raise SystemExit("%s:%d: expected 'module lua.Name cpp::Name header.h', "
                                 "'exclude cpp::Class::method reason', 'new cpp::Class', "
                                 "'count cpp::Class::method A|B|C|D', 'object cpp::Class::method reason' "
                                 "'hold cpp::Class::method reason' or 'load cpp::Class::method reason'"
                                 % (path, number))
    return entries, excluded, constructed, forms, required, held, loads


def lua_method_name(name):
    return name + "ToLua" if name in LUA_KEYWORDS else name


def qualified_name(cursor):
    if isinstance(cursor, Specialization):
        return cursor.cpp_name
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


class Specialization:
    """One instance of a class template (`WaveGridAction<ge::Grid3DAction>`): libclang shows no members or
    bases for an instance, so it stands for the template's cursor with the template's parameters bound to
    the instance's arguments (classes, or instances in their turn). Everything else reads the template."""
    def __init__(self, template, arguments):
        self.template = template
        self.arguments = arguments  # parameter name -> cursor or Specialization
        parameters = [child.spelling for child in template.get_children()
                      if child.kind == ci.CursorKind.TEMPLATE_TYPE_PARAMETER]
        self.cpp_name = "%s<%s>" % (qualified_name(template),
                                    ", ".join(qualified_name(arguments[p]) for p in parameters))

    def __getattr__(self, name):
        return getattr(self.template, name)

    def __eq__(self, other):
        return isinstance(other, Specialization) and other.cpp_name == self.cpp_name

    def __hash__(self):
        return hash(self.cpp_name)


def resolve_base(base_type, arguments):
    """The class a base specifier's type names, seen from a class whose template parameters are bound as
    `arguments`: its definition, an instance of a template, or None where the generator cannot follow it."""
    declaration = base_type.get_declaration()
    if declaration.kind == ci.CursorKind.NO_DECL_FOUND:
        declaration = base_type.get_canonical().get_declaration()
    if declaration.kind == ci.CursorKind.TEMPLATE_TYPE_PARAMETER or \
            (declaration.kind == ci.CursorKind.NO_DECL_FOUND and base_type.spelling in arguments):
        return arguments.get(declaration.spelling or base_type.spelling)
    definition = declaration.get_definition()
    if declaration.kind != ci.CursorKind.CLASS_TEMPLATE and definition is not None and \
            any(True for _ in definition.get_children()):
        return definition  # a class, or a template's specialization written out
    template = declaration if declaration.kind == ci.CursorKind.CLASS_TEMPLATE else \
        ci.conf.lib.clang_getSpecializedCursorTemplate(declaration)
    if template is not None and template.kind == ci.CursorKind.CLASS_TEMPLATE:
        parameters = [child.spelling for child in template.get_children()
                      if child.kind == ci.CursorKind.TEMPLATE_TYPE_PARAMETER]
        if base_type.get_num_template_arguments() != len(parameters):
            return None
        bound = {}
        for number, parameter in enumerate(parameters):
            bound[parameter] = resolve_base(base_type.get_template_argument_type(number), arguments)
            if bound[parameter] is None:
                return None
        return Specialization(template, bound)
    return definition


def public_base_types(cursor):
    for child in cursor.get_children():
        if child.kind == ci.CursorKind.CXX_BASE_SPECIFIER and child.access_specifier == ci.AccessSpecifier.PUBLIC:
            yield child.type


def bases_of(cursor):
    arguments = cursor.arguments if isinstance(cursor, Specialization) else {}
    for base_type in public_base_types(cursor):
        base = resolve_base(base_type, arguments)
        if base is not None:
            yield base


def unplaced_bases(cursor):
    """The public bases of the class, or of a class above it, that the generator cannot follow: a class
    derived through one would lose every listed class above it."""
    arguments = cursor.arguments if isinstance(cursor, Specialization) else {}
    for base_type in public_base_types(cursor):
        base = resolve_base(base_type, arguments)
        if base is None:
            yield "%s (a base of %s)" % (base_type.spelling, qualified_name(cursor))
        else:
            yield from unplaced_bases(base)


def derives_from(cursor, name):
    if qualified_name(cursor) == name:
        return True
    return any(derives_from(base, name) for base in bases_of(cursor))


class Argument:
    """One Lua argument: the C++ storage, its reader, how the call passes it, its form in the reference
    and the parameter's name."""
    def __init__(self, storage, read, form, passing="{name}", name=""):
        self.storage, self.read, self.form, self.passing, self.name = storage, read, form, passing, name

    @property
    def described(self):
        """The argument as the reference shows it: 'name: form', or the form alone."""
        return "%s: %s" % (self.name, self.form) if self.name else self.form


class Overload:
    def __init__(self, method, arguments, defaults, push, returns, via=None):
        self.method = method
        self.arguments = arguments
        self.defaults = defaults
        self.push = push
        self.returns = returns
        self.via = via  # the base class whose overload the class hides in C++
        self.static = method.kind == ci.CursorKind.CONSTRUCTOR or method.is_static_method()

    @property
    def counts(self):
        return range(len(self.arguments) - self.defaults, len(self.arguments) + 1)


def has_default(param):
    return any(child.kind.is_expression() for child in param.get_children())


def is_length(param):
    """The length half of a (text, length) pair."""
    canonical = param.type.get_canonical()
    return canonical.kind in NUMBER_KINDS and canonical.kind not in (ci.TypeKind.FLOAT, ci.TypeKind.DOUBLE) and \
        re.search(r"len|size", param.spelling, re.IGNORECASE) is not None


def is_text_pointer(param_type):
    canonical = param_type.get_canonical()
    if canonical.kind != ci.TypeKind.POINTER:
        return False
    pointee = canonical.get_pointee()
    return pointee.kind in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR) and pointee.is_const_qualified()


class Generator:
    def __init__(self, entries, classes, root, excluded=(), constructed=(), forms=None, required=(),
                 hand_written=(), held=(), loads=()):
        self.entries = entries
        self.required = set(required)  # methods whose object arguments may not be nil
        self.held = set(held)  # methods whose call holds the object it is called on
        self.loads = set(loads)  # methods that run a load: a cut load raises
        self.hand_written = set(hand_written)  # (Lua class, function name) bound by hand
        self.constructed = set(constructed)
        self.count_forms = dict(forms or {})
        self.enumerations = OrderedDict()  # form name -> (flags, [(name, value)])
        self.enumeration_modules = {}  # form name -> module of the listed class that declares it, or None
        self.excluded = dict.fromkeys(excluded) if not isinstance(excluded, dict) else dict(excluded)
        self.by_cpp = {entry.cpp_name: entry for entry in entries}
        self.classes = classes
        self.root = os.path.abspath(root)
        self.skipped = []
        self.reference = OrderedDict()  # Lua class -> (base, [(name, static, forms, load)])
        self.roots = None  # the listed classes registered with no base, once asked for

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

    def value_type(self, canonical, includes):
        """(C++ spelling, form) of a record the helpers read and push, or None."""
        spelling = canonical.spelling.replace("const ", "")
        if spelling in VALUE_TYPES:
            return spelling, VALUE_TYPES[spelling]
        if spelling in STRING_TYPES:
            return "std::string", "string"
        declaration = canonical.get_declaration()
        name = qualified_name(declaration)
        if name in CONVERTED_TYPES:
            includes.add(self.header_of(declaration.get_definition() or declaration))
            return name, CONVERTED_TYPES[name]
        if name in ("std::vector", "std::__1::vector") and canonical.get_num_template_arguments() >= 1:
            element = canonical.get_template_argument_type(0).get_canonical()
            if element.spelling in STRING_TYPES:
                return "std::vector<std::string>", "{string}"
            if element.spelling == "ge::Value":
                return "ge::ValueVector", "ValueVector"
        if name in ("std::unordered_map", "std::__1::unordered_map") and canonical.spelling.find("ge::Value") > 0:
            key = canonical.get_template_argument_type(0).get_canonical()
            if key.spelling in STRING_TYPES:
                return "ge::ValueMap", "ValueMap"
        return None

    def argument(self, param_type, includes):
        """The Argument of a parameter, or None when not supported."""
        kind = param_type.kind
        if kind == ci.TypeKind.RVALUEREFERENCE:
            return None
        if kind == ci.TypeKind.LVALUEREFERENCE:
            pointee = param_type.get_pointee()
            if not pointee.is_const_qualified():
                # The engine takes value maps by plain reference to read them.
                found = self.value_type(pointee.get_canonical(), includes) \
                    if pointee.get_canonical().kind == ci.TypeKind.RECORD else None
                if not found or found[0] != "ge::ValueMap":
                    return None
            param_type = pointee
        canonical = param_type.get_canonical()
        reader = "ge::lua::read(L, {index}, &{name})"
        if canonical.kind == ci.TypeKind.BOOL:
            return Argument("bool", reader, "bool")
        if canonical.kind in NUMBER_KINDS:
            return Argument(canonical.spelling.replace("const ", ""), reader, "number")
        if canonical.kind == ci.TypeKind.ENUM:
            declaration = canonical.get_declaration()
            if declaration.access_specifier not in (ci.AccessSpecifier.PUBLIC, ci.AccessSpecifier.INVALID):
                return None
            form, flags, values = self.enumeration(declaration)
            listed = ", ".join(str(value) for value in sorted(set(v for _, v in values)))
            return Argument(qualified_name(declaration),
                            "ge::lua::readEnum(L, {index}, &{name}, {{%s}}, %s)" % (listed, str(flags).lower()), form)
        if canonical.kind == ci.TypeKind.RECORD:
            found = self.value_type(canonical, includes)
            return Argument(found[0], reader, found[1]) if found else None
        if canonical.kind == ci.TypeKind.POINTER:
            pointee = canonical.get_pointee()
            if is_text_pointer(canonical):
                return Argument("ge::lua::CString", reader, "string")
            if pointee.kind == ci.TypeKind.RECORD:
                declaration = pointee.get_declaration().get_definition()
                entry = self.by_cpp.get(qualified_name(declaration)) if declaration else None
                if entry:
                    includes.add(entry.header)
                    const = "const " if pointee.is_const_qualified() else ""
                    return Argument("%s%s*" % (const, entry.cpp_name),
                                    'ge::lua::readObject(L, {index}, &{name}, "%s")' % entry.lua_name, entry.lua_name)
        return None

    def enumeration(self, declaration):
        """(form, flags, [(name, value)]) of an enumeration, recorded for the reference. The form names it
        after the listed class that declares it ("geui.Widget.TouchEventType") or its namespace. A set of
        flags (every value 0 or a power of two, some above 4, not one run of numbers) takes any
        combination of its values."""
        parent = declaration.semantic_parent
        owner = self.by_cpp.get(qualified_name(parent)) if parent is not None else None
        if owner:
            form = "%s.%s" % (owner.lua_name, declaration.spelling)
        else:
            form = qualified_name(declaration).replace("::", ".")
        values = [(child.spelling, child.enum_value) for child in declaration.get_children()
                  if child.kind == ci.CursorKind.ENUM_CONSTANT_DECL]
        numbers = sorted(set(value for _, value in values))
        flags = bool(numbers) and all(n >= 0 and n & (n - 1) == 0 for n in numbers) and numbers[-1] > 4 and \
            numbers != list(range(numbers[0], numbers[-1] + 1))
        self.enumerations[form] = (flags, values)
        self.enumeration_modules[form] = owner.module if owner else None
        return form, flags, values

    def module_enumerations(self, module, first_module):
        """The enumerations a module's registration installs: those of its classes, and those declared
        outside a listed class in the first module, which every state registers."""
        return [(form, values) for form, (_, values) in self.enumerations.items()
                if self.enumeration_modules.get(form) == module or
                (self.enumeration_modules.get(form) is None and module == first_module)]

    def object_push(self, target, includes):
        """(Lua class, header) of an engine object of the class, None when it has no registered class."""
        entry = self.listed_ancestor(target) if target else None
        if not entry:
            return None
        header = self.header_of(target) or entry.header
        includes.add(header)
        return entry.lua_name

    def result(self, result_type, includes):
        """(push format of a value named {value}, form) or None when not supported; ('', 'nil') for void."""
        if result_type.kind == ci.TypeKind.VOID:
            return "", "nil"
        if result_type.kind == ci.TypeKind.LVALUEREFERENCE:
            result_type = result_type.get_pointee()
        canonical = result_type.get_canonical()
        if canonical.kind == ci.TypeKind.ENUM:
            return "ge::lua::push(L, {value});", self.enumeration(canonical.get_declaration())[0]
        if canonical.kind in NUMBER_KINDS:
            return "ge::lua::push(L, {value});", "number"
        if canonical.kind == ci.TypeKind.BOOL:
            return "ge::lua::push(L, {value});", "bool"
        if canonical.kind == ci.TypeKind.RECORD:
            found = self.value_type(canonical, includes)
            if found:
                return "ge::lua::push(L, {value});", found[1]
            declaration = canonical.get_declaration()
            name = qualified_name(declaration)
            if name in ("ge::Vector", "std::vector") and canonical.get_num_template_arguments() >= 1:
                element = canonical.get_template_argument_type(0)
                if element.kind == ci.TypeKind.POINTER:
                    target = element.get_pointee().get_declaration().get_definition()
                    lua_name = self.object_push(target, includes) if target and derives_from(target, "ge::Ref") \
                        else None
                    if lua_name:
                        return 'ge::lua::pushObjects(L, "%s", {value});' % lua_name, "{%s}" % lua_name
                return None
            # A value class with a Lua class of its own: Lua gets a copy it owns.
            definition = declaration.get_definition()
            entry = self.by_cpp.get(name)
            if entry and definition is not None and not derives_from(definition, "ge::Ref"):
                includes.add(entry.header)
                return 'ge::lua::pushOwnedCopy(L, "%s", {value});' % entry.lua_name, entry.lua_name
            return None
        if canonical.kind == ci.TypeKind.POINTER:
            pointee = canonical.get_pointee()
            if pointee.kind in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR):
                return "ge::lua::push(L, static_cast<const char*>({value}));", "string"
            if pointee.kind == ci.TypeKind.RECORD:
                target = pointee.get_declaration().get_definition()
                lua_name = self.object_push(target, includes)
                if lua_name:
                    cast = "const_cast<%s*>({value})" % qualified_name(target) if pointee.is_const_qualified() \
                        else "{value}"
                    return 'push_object_to_lua(L, "%s", %s);' % (lua_name, cast), lua_name
        return None

    # ---- methods

    def is_excluded(self, cursor, name, listed=None):
        """An exclusion (or another list of methods) names a class and reaches the method in every class
        derived from it."""
        listed = self.excluded if listed is None else listed
        if "%s::%s" % (qualified_name(cursor), name) in listed:
            return True
        return any(self.is_excluded(base, name, listed) for base in bases_of(cursor))

    def bound_by_hand_above(self, cursor, name):
        """Whether a listed base of the class binds the function by hand."""
        for base in bases_of(cursor):
            entry = self.by_cpp.get(qualified_name(base))
            if entry and (entry.lua_name, lua_method_name(name)) in self.hand_written:
                return True
            if self.bound_by_hand_above(base, name):
                return True
        return False

    def methods_of(self, cursor):
        """Public methods of the class and of its unlisted bases."""
        for child in cursor.get_children():
            if child.kind == ci.CursorKind.CXX_METHOD and child.access_specifier == ci.AccessSpecifier.PUBLIC:
                yield child
        for base in bases_of(cursor):
            if qualified_name(base) not in self.by_cpp:
                yield from self.methods_of(base)

    def hidden_overloads(self, cursor, name):
        """(base, method) of the public methods of that name in every base: an override hides them in C++,
        but Lua calls reach them by name."""
        for base in bases_of(cursor):
            for child in base.get_children():
                # A base's class functions make the base, not this class: they stay its own.
                if child.kind == ci.CursorKind.CXX_METHOD and child.spelling == name and \
                        child.access_specifier == ci.AccessSpecifier.PUBLIC and not child.is_static_method():
                    yield base, child
            yield from self.hidden_overloads(base, name)

    def constructors(self, entry):
        """What "new" calls for a class listed in a 'new' line: its public constructors, or where they are
        protected its argument-less "create" (which makes, initialises and autoreleases the same object)."""
        cursor = entry.cursor
        if entry.cpp_name not in self.constructed or cursor.is_abstract_record() or \
                not derives_from(cursor, "ge::Ref"):
            return []
        public = [child for child in cursor.get_children() if child.kind == ci.CursorKind.CONSTRUCTOR and
                  child.access_specifier == ci.AccessSpecifier.PUBLIC and not child.is_copy_constructor() and
                  not child.is_move_constructor()]
        return public or [child for child in cursor.get_children() if child.kind == ci.CursorKind.CXX_METHOD and
                          child.spelling == "create" and child.is_static_method() and
                          child.access_specifier == ci.AccessSpecifier.PUBLIC and not list(child.get_arguments())]

    def overload(self, entry, method, includes, via=None):
        """The Overload of a method, or None (listed as skipped) when its types do not convert.
        A text pointer followed by its length is one Lua string; trailing defaulted parameters
        that do not convert are left to their defaults."""
        params = list(method.get_arguments())
        arguments, defaults = [], 0
        i = 0
        while i < len(params):
            param = params[i]
            if is_text_pointer(param.type) and i + 1 < len(params) and is_length(params[i + 1]):
                length = params[i + 1].type.get_canonical().spelling.replace("const ", "")
                arguments.append(Argument("std::string", "ge::lua::read(L, {index}, &{name})", "string",
                                          "{name}.data(), static_cast<%s>({name}.size())" % length,
                                          param.spelling))
                i += 2
                continue
            mapped = self.argument(param.type, includes)
            if mapped is not None and mapped.read.startswith("ge::lua::readObject(") and \
                    (self.is_excluded(entry.cursor, method.spelling, self.required) or
                     self.is_excluded(method.semantic_parent, method.spelling, self.required)):
                mapped.read = mapped.read.replace("readObject(", "readPresentObject(")
                mapped.form += " (not nil)"
            if mapped is None:
                if all(has_default(rest) for rest in params[i:]):
                    break
                return None
            mapped.name = param.spelling
            arguments.append(mapped)
            if has_default(param):
                defaults += 1
            i += 1
        if method.kind == ci.CursorKind.CONSTRUCTOR:
            push, returns = 'ge::lua::pushNew(L, "%s", new (std::nothrow) {value});' % entry.lua_name, entry.lua_name
        else:
            found = self.result(method.result_type, includes)
            if found is None or method.type.is_function_variadic():
                return None
            push, returns = found
        return Overload(method, arguments, defaults, push, returns, via)

    def overloads(self, entry, includes):
        groups = OrderedDict()
        seen = set()
        def add(name, method, via=None):
            if self.is_excluded(entry.cursor, name) or self.is_excluded(method.semantic_parent, name):
                return
            found = self.overload(entry, method, includes, via)
            if found is None:
                if via is None:
                    self.skipped.append("%s::%s" % (entry.cpp_name, method.displayname))
                return
            signature = (name, found.static, tuple(a.storage for a in found.arguments))
            if signature in seen:
                return
            seen.add(signature)
            groups.setdefault(name, []).append(found)
        for method in self.methods_of(entry.cursor):
            if not method.spelling.startswith("operator"):
                add(method.spelling, method)
        for name in list(groups):
            # An override of a function a base binds by hand is reached through the base's binding, which
            # takes every form the reference lists for it and calls the override.
            if self.bound_by_hand_above(entry.cursor, name) and \
                    all(o.method.is_virtual_method() and not o.static for o in groups[name]):
                del groups[name]
                continue
            for base, method in self.hidden_overloads(entry.cursor, name):
                add(name, method, base)
        for constructor in self.constructors(entry):
            add("new", constructor)
        return groups

    def wrapper(self, entry, name, overloads):
        binding = "lua_%s_%s" % (entry.ident, name)
        lua_qualified = "%s:%s" % (entry.lua_name, lua_method_name(name))
        static = all(overload.static for overload in overloads)
        lines = ["static int %s(lua_State* L)" % binding, "{"]
        if static:
            # Called on the class table (ge.X:f()) or with a dot (ge.X.f()).
            lines.append('    const int first = ge::lua::firstArgument(L, "%s");' % entry.lua_name)
            lines.append("    const int argc = lua_gettop(L) - first + 1;")
            index = "first + %d"
        else:
            lines.append('    auto* self = ge::lua::self<%s>(L, "%s", "%s");'
                         % (entry.cpp_name, entry.lua_name, binding))
            lines.append("    const int argc = lua_gettop(L) - 1;")
            if any(self.is_excluded(entry.cursor, name, self.held) or
                   self.is_excluded(overload.method.semantic_parent, name, self.held) for overload in overloads):
                # What the call runs (a script handler) may drop the last reference to the object.
                lines.append("    const ge::KeepAlive keep(self);")
            index = "%d"
        loads = self.runs_load(entry, name, overloads)
        if loads:
            lines.append("    const ge::lua::LoadWatch watch;")
        lines.append("    ge::lua::Mismatch mismatch;")
        counts = []
        for overload in overloads:
            method = overload.method
            for count in overload.counts:
                if count not in counts:
                    counts.append(count)
                lines.append("    if (argc == %d) {" % count)
                names = ["arg%d" % i for i in range(count)]
                for argument, arg in zip(overload.arguments, names):
                    lines.append("        %s %s{};" % (argument.storage, arg))
                reads = " && ".join(
                    'mismatch.check(%s, %s, %d, "%s")' % (argument.read.format(index=index % (i + (0 if static else 2)),
                                                                               name=arg),
                                                          index % (i + (0 if static else 2)), i + 1, argument.form)
                    for argument, arg, i in zip(overload.arguments, names, range(count)))
                if method.kind == ci.CursorKind.CONSTRUCTOR:
                    callee = entry.cpp_name
                elif overload.static:
                    callee = "%s::%s" % (qualified_name(overload.via) if overload.via else entry.cpp_name,
                                         method.spelling)
                elif overload.via is not None:
                    callee = "static_cast<%s*>(self)->%s" % (qualified_name(overload.via), method.spelling)
                else:
                    callee = "self->%s" % method.spelling
                call = "%s(%s)" % (callee, ", ".join(argument.passing.format(name=arg)
                                                     for argument, arg in zip(overload.arguments, names)))
                body = []
                if overload.push and loads:
                    body.append("            auto&& loaded = %s;" % call)
                    body.append("            watch.raiseIfCut(L);")
                    body.append("            " + overload.push.format(value="loaded"))
                    body.append("            return 1;")
                elif overload.push:
                    body.append("            " + overload.push.format(value=call))
                    body.append("            return 1;")
                else:
                    body.append("            %s;" % call)
                    if loads:
                        body.append("            watch.raiseIfCut(L);")
                    body.append("            return 0;")
                if reads:
                    lines.append("        if (%s) {" % reads)
                    lines.extend(body)
                    lines.append("        }")
                else:
                    lines.extend(line[4:] for line in body)
                lines.append("    }")
        form = self.count_forms.get("%s::%s" % (entry.cpp_name, name), "A")
        lines.append('    return ge::lua::noOverload(L, "%s", argc, {%s}, "%s", mismatch%s);'
                     % (lua_qualified, ", ".join(str(c) for c in counts), binding,
                        "" if form == "A" else ", " + COUNT_FORMS[form]))
        lines.append("}")
        return binding, "\n".join(lines)

    def runs_load(self, entry, name, overloads):
        """Whether the function is listed as a load, in its class or a class it derives from."""
        return any(self.is_excluded(entry.cursor, name, self.loads) or
                   self.is_excluded(overload.method.semantic_parent, name, self.loads) for overload in overloads)

    def depth(self, entry):
        """How many listed classes stand above the class."""
        base = self.lua_base(entry)
        found = next((e for e in self.entries if e.lua_name == base), None)
        return 1 + self.depth(found) if found else 0

    def lua_base(self, entry):
        for base in bases_of(entry.cursor):
            found = self.listed_ancestor(base)
            if found:
                return found.lua_name
        return ""

    def base_checks(self, entry, includes):
        """The compiler's word on the base the class is registered under: the class derives from it, or, with
        none, from no listed class that has no base either (every other listed class lies below one of
        those)."""
        base = self.lua_base(entry)
        if base:
            found = next(e for e in self.entries if e.lua_name == base)
            includes.add(found.header)
            return ['static_assert(std::is_base_of<%s, %s>::value, "%s is registered under %s");'
                    % (found.cpp_name, entry.cpp_name, entry.lua_name, base)]
        if self.roots is None:
            self.roots = [listed for listed in self.entries if not self.lua_base(listed)]
        checks = []
        for root in self.roots:
            if root is not entry:
                includes.add(root.header)
                checks.append('static_assert(!std::is_base_of<%s, %s>::value, "%s derives from %s but is '
                              'registered with no base");' % (root.cpp_name, entry.cpp_name, entry.lua_name,
                                                              root.lua_name))
        return checks

    def forms(self, overloads):
        """The argument forms of a function for the reference: one line per count."""
        out = []
        for overload in overloads:
            for count in overload.counts:
                form = "(%s) -> %s" % (", ".join(a.described for a in overload.arguments[:count]),
                                       overload.returns)
                if form not in out:
                    out.append(form)
        return out

    def class_file(self, entry):
        # The class's own public enumerations are listed with it, taken by a function or not: handlers get
        # their numbers.
        for child in entry.cursor.get_children():
            if child.kind == ci.CursorKind.ENUM_DECL and child.spelling and child.is_definition() and \
                    child.access_specifier == ci.AccessSpecifier.PUBLIC:
                self.enumeration(child)
        includes = {entry.header}
        groups = self.overloads(entry, includes)
        wrappers = [self.wrapper(entry, name, overloads) for name, overloads in groups.items()]
        self.reference[entry.lua_name] = (self.lua_base(entry), [
            (lua_method_name(name), all(o.static for o in overloads), self.forms(overloads),
             self.runs_load(entry, name, overloads))
            for name, overloads in groups.items()])
        out = [
            "// Generated by tools/bindings-generator from the engine's headers. Do not edit.",
            '#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"',
        ]
        checks = self.base_checks(entry, includes)
        out += ['#include "%s"' % header for header in sorted(h for h in includes if h)]
        out += ["", "#include <tolua++.h>", "", "#include <new>", "#include <type_traits>", "#include <typeinfo>",
                ""] + checks + ["", "namespace {", ""]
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
                '    lua_type_by_class_name["%s"] = "%s";' % (entry.cpp_name.rsplit("::", 1)[-1], entry.lua_name)]
        if derives_from(entry.cursor, "ge::Ref"):
            # Objects of subclasses that native code keeps to itself go under the nearest bound class.
            out += ['    toluafix_add_class_test("%s", %d, [](const ge::Ref* object) {' % (entry.lua_name,
                                                                                       self.depth(entry)),
                    "        return dynamic_cast<const %s*>(object) != nullptr;" % entry.cpp_name,
                    "    });"]
        out += ["    return 1;", "}", ""]
        return "\n".join(out), [lua_method_name(name) for name in groups.keys()]

    def module_file(self, module, entries, enumerations=()):
        """The module's registration: its classes, then its enumerations as tables of their values under
        the names the reference gives them (ge.EventKeyboard.KeyCode.KEY_A)."""
        out = ["// Generated by tools/bindings-generator from the engine's headers. Do not edit.",
               '#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"', "",
               "#include <tolua++.h>", ""]
        for entry in entries:
            out.append("int lua_register_%s(lua_State* L);" % entry.ident)
        # Named after the module: the build joins the module files into shared units.
        tag = "".join(part[:1].upper() + part[1:] for part in re.split(r"[^A-Za-z0-9]+", module) if part)
        if enumerations:
            out += ["", "namespace {"]
            for number, (form, values) in enumerate(enumerations):
                if values:
                    out.append("const ge::lua::EnumerationValue k%sValues%d[] = {%s};" % (
                        tag, number, ", ".join('{"%s", %d}' % value for value in values)))
            out.append("const ge::lua::Enumeration k%sEnumerations[] = {" % tag)
            for number, (form, values) in enumerate(enumerations):
                out.append('    {"%s", %s, %d},' % (form, "k%sValues%d" % (tag, number) if values else "nullptr",
                                                   len(values)))
            out += ["};", "} // namespace"]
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
        out.append("    tolua_endmodule(L);")
        if enumerations:
            out.append("    ge::lua::registerEnumerations(L, k%sEnumerations, %d);" % (tag, len(enumerations)))
        out += ["    return 1;", "}", ""]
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


MANUAL_LINE = re.compile(r"^(?P<owner>[A-Za-z_][\w.]*?)(?P<sep>[:.])(?P<name>[A-Za-z_]\w*)"
                         r"\((?P<args>[^)]*)\)\s*->\s*(?P<returns>\S.*)$")


def read_manual_declarations(path):
    """The hand-written bindings' declarations: 'class lua.Name [: lua.Base]' for a class made by hand, and
    one line per argument form 'owner:name(arg, ...) -> result' (':' for calls on an object or a class
    table, '.' for plain functions of a table or, with the owner '_G', globals; an argument may be named,
    'name: form'), preceded by 'static' for a class function and by 'load' for one that runs a load (either
    or both, in that order); 'note owner text' adds a paragraph to the owner's section, 'note owner:name
    text' a line under that function's entry; 'handler owner:name text' says what the function's handler
    receives and, where a number selects the event, the numbers."""
    classes, functions, notes, handlers = OrderedDict(), [], [], {}
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            # A comment is a line of its own: a note may write "#rrggbb".
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if fields[0] == "class" and len(fields) in (2, 4) and (len(fields) == 2 or fields[2] == ":"):
                classes[fields[1]] = fields[3] if len(fields) == 4 else ""
                continue
            if fields[0] == "note" and len(fields) >= 3:
                notes.append((fields[1], " ".join(fields[2:])))
                continue
            if fields[0] == "handler" and len(fields) >= 3 and re.match(r"^[\w.]+[:.]\w+$", fields[1]):
                handlers.setdefault(fields[1], []).append(" ".join(fields[2:]))
                continue
            static = fields[0] == "static"
            if static:
                line = line[len("static"):].strip()
            load = line.split()[0] == "load"
            if load:
                line = line[len("load"):].strip()
            match = MANUAL_LINE.match(line)
            if not match:
                raise SystemExit("%s:%d: expected '[static] [load] owner:name(arg, ...) -> result', "
                                 "'class lua.Name [: lua.Base]', 'note owner text' or 'handler owner:name text'"
                                 % (path, number))
            functions.append((match.group("owner"), match.group("sep"), match.group("name"),
                              "(%s) -> %s" % (match.group("args").strip(), match.group("returns").strip()), static,
                              load))
    return classes, functions, notes, handlers


# Beside each form of a function that loads a file, in the reference: generated
# forms that name one (take a string) and hand-written ones marked 'load'.
LOAD_NOTE = " (a load: raises when a limit of ge.setLoadLimits cuts it)"


def takes_function(form):
    """Whether an argument form "(arguments) -> results" takes a Lua function."""
    return re.search(r"(^|[(,:]\s*)function\b", form.split(") ->", 1)[0]) is not None


def api_reference(generator, manual):
    """The Lua API reference: every class and table, its base, its enumerations with their values, and each
    function with its forms, whether it is a class function and what its handler receives. A hand-written
    function replaces a generated one of the same name, as it does at start-up."""
    def section_of(owner):
        return sections.setdefault(owner, {"base": None, "notes": [], "enums": [], "functions": OrderedDict()})
    sections = OrderedDict()
    for lua_name, (base, functions) in generator.reference.items():
        section_of(lua_name)["base"] = base
        section_of(lua_name)["functions"] = OrderedDict(
            (name, [(":", form, (" (class function)" if static else "") +
                     (LOAD_NOTE if load and "string" in form.split("->")[0] else ""))
                    for form in forms])
            for name, static, forms, load in functions)
    classes, functions, notes, handlers = manual
    for lua_name, base in classes.items():
        section_of(lua_name)["base"] = base
    for owner, text in notes:
        if ":" not in owner:
            section_of(owner)["notes"].append(text)
    for form, (flags, values) in generator.enumerations.items():
        owner = form.rsplit(".", 1)[0]
        section_of(owner if owner in sections else form)["enums"].append((form, flags, values))
    replaced = set()
    for owner, sep, name, form, static, load in functions:
        section = section_of(owner)
        if (owner, name) not in replaced:
            section["functions"][name] = []
            replaced.add((owner, name))
        section["functions"][name].append((sep, form, (" (class function, hand-written)" if static
                                                       else " (hand-written)") + (LOAD_NOTE if load else "")))
    # A note on "owner:name" goes under the function's entry where the owner has that function.
    function_notes = {}
    for owner, text in notes:
        if ":" not in owner:
            continue
        table, name = owner.split(":", 1)
        if name in sections.get(table, {}).get("functions", {}):
            function_notes.setdefault((table, name), []).append(text)
        else:
            section_of(owner)["notes"].append(text)
    out = ["# Lua API reference", "",
           "Written by the build from the bound engine headers and the hand-written bindings' declarations.",
           "Arguments are given as `name: form` and results by form: number, bool, string, function, table, a",
           "class name (an engine object, nil allowed; \"(not nil)\" marks one that must be given), an",
           "enumeration (a number, one of the values listed with its class; each enumeration is also a table",
           "of its values under its name, as `ge.EventKeyboard.KeyCode.KEY_A`), a value type such as Vec2",
           "({x = 1, y = 2} or {1, 2}), Size ({width, height}), Rect ({x, y, width, height}), Color3B and",
           "Color4B ({r, g, b[, a]}, whole numbers 0 to 255) or Color4F ({r, g, b, a}, 0 to 1), Vec3, Vec4,",
           "Quaternion, BlendFunc ({src, dst}), AffineTransform ({a, b, c, d, tx, ty}) and PhysicsMaterial",
           "({density, restitution, friction}) as tables with those keys or as arrays in that order (a",
           "fraction in a 0 to 255 colour is an argument error),",
           "`{X}` for an array of X and ValueMap/ValueVector for tables of plain values. One line per argument",
           "form; `:` calls take the object first. Class functions are called on the class table",
           "(`ge.Sprite:create(...)`). Where a function takes a handler, the line below it gives the",
           "handler's arguments and, where a number selects the event, the numbers.", ""]
    for owner in sorted(sections):
        section = sections[owner]
        out.append("## %s" % owner)
        out.append("")
        if section["base"]:
            out += ["Base: %s" % section["base"], ""]
        elif section["base"] == "":
            out += ["Base: none", ""]
        for text in section["notes"]:
            out += [text, ""]
        for form, flags, values in sorted(section["enums"]):
            out += ["Enumeration `%s`%s: %s" % (form, " (flags, any combination)" if flags else "",
                                                 ", ".join("%s = %d" % value for value in values)), ""]
        for name, forms in section["functions"].items():
            # Every form that takes a function is followed by what the handler receives, so no form of a
            # handler-taking function reads undescribed; without such a form, the last one is.
            texts = handlers.get("%s:%s" % (owner, name), []) + handlers.get("%s.%s" % (owner, name), [])
            taking = [i for i, (_, form, _) in enumerate(forms) if takes_function(form)] or [len(forms) - 1]
            for i, (sep, form, note) in enumerate(forms):
                out.append("- `%s%s%s%s`%s" % (owner, sep, name, form, note))
                if i in taking:
                    out += ["  - handler: %s" % text for text in texts]
            out += ["  - %s" % text for text in function_notes.get((owner, name), [])]
        if out[-1]:
            out.append("")
    return "\n".join(out)


def manual_argument_forms(form):
    """The bare forms of a declared line's arguments, names left out: "(a: Size, Vec3) -> x" gives
    ["Size", "Vec3"]."""
    arguments = form.split(") ->", 1)[0][1:].strip()
    return [a.strip().split(": ", 1)[-1].strip() for a in arguments.split(",")] if arguments else []


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def declared_forms_source(manual):
    """The hand-written bindings' forms as C++ data: each declared function with its forms, the same lines
    the reference prints, which the host checks every call against."""
    grouped = OrderedDict()
    for owner, sep, name, form, static, _ in manual[1]:
        grouped.setdefault((owner, sep, name), (static, []))[1].append(form)
    forms, functions = [], []
    for (owner, sep, name), (static, texts) in grouped.items():
        functions.append("    {%s, '%s', %s, %s, %d, %d}," % (c_string(owner), sep, c_string(name),
                                                            "true" if static else "false", len(forms), len(texts)))
        forms += ["    {%s, %s}," % (c_string(",".join(manual_argument_forms(text))), c_string(text))
                  for text in texts]
    return "\n".join([
        "// Written by generate.py from the hand-written bindings' declarations.",
        '#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"', "",
        "namespace ge::lua {", "", "namespace {", "",
        "const DeclaredForm kForms[] = {"] + forms + ["};", "",
        "const DeclaredFunction kFunctions[] = {"] + functions + ["};", "",
        "} // namespace", "",
        "DeclaredFunctions declaredFunctions()", "{",
        "    return {kFunctions, sizeof kFunctions / sizeof kFunctions[0], kForms};", "}", "",
        "} // namespace ge::lua", ""])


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
    parser.add_argument("--manual", action="append", default=[],
                        help="a file of hand-written bindings' declarations, for the reference (repeatable)")
    parser.add_argument("list")
    args = parser.parse_args(argv)

    for candidate in LIBCLANG_CANDIDATES:
        if os.path.exists(candidate):
            ci.Config.set_library_file(candidate)
            break

    entries, excluded, constructed, forms, required, held, loads = read_class_list(args.list)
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
    unplaced = ["%s derives from %s, which the generator cannot follow: its listed bases would be lost"
                % (entry.cpp_name, base) for entry in entries for base in unplaced_bases(entry.cursor)]
    for line in unplaced:
        print("generate.py: %s" % line, file=sys.stderr)
    if unplaced:
        return 1

    manual = (OrderedDict(), [], [], {})
    for path in args.manual:
        classes, functions, notes, handlers = read_manual_declarations(path)
        manual[0].update(classes)
        manual[1].extend(functions)
        manual[2].extend(notes)
        for owner, texts in handlers.items():
            manual[3].setdefault(owner, []).extend(texts)
    hand_written = {(owner, name) for owner, sep, name, *_ in manual[1] if sep == ":"}
    generator = Generator(entries, classes, args.root, excluded, constructed, forms, required, hand_written, held,
                          loads)
    os.makedirs(args.out, exist_ok=True)
    manifest = []
    for entry in entries:
        text, methods = generator.class_file(entry)
        write_if_changed(os.path.join(args.out, "lua_%s_auto.cpp" % entry.ident), text)
        manifest.append("%s %s" % (entry.lua_name, " ".join(methods)))
    modules = OrderedDict((name, []) for name in args.modules.split(","))
    for entry in order_by_bases(entries, generator):
        modules.setdefault(entry.module, []).append(entry)
    first_module = next(iter(modules))
    for module, members in modules.items():
        enumerations = generator.module_enumerations(module, first_module)
        write_if_changed(os.path.join(args.out, "lua_ge_%s_auto.cpp" % module),
                         generator.module_file(module, members, enumerations))
    write_if_changed(os.path.join(args.out, "bindings.manifest"), "\n".join(manifest) + "\n")
    write_if_changed(os.path.join(args.out, "bindings.skipped"), "\n".join(generator.skipped) + "\n")
    write_if_changed(os.path.join(args.out, "bindings.excluded"),
                     "".join("%s %s\n" % (name, reason) for name, reason in excluded.items()))
    write_if_changed(os.path.join(args.out, "lua-api.md"), api_reference(generator, manual))
    write_if_changed(os.path.join(args.out, "lua_declared_forms_auto.cpp"), declared_forms_source(manual))
    if args.depfile:
        headers = sorted({os.path.abspath(include.include.name) for include in tu.get_includes()
                          if os.path.abspath(include.include.name).startswith(os.path.abspath(args.root))})
        target = os.path.join(args.out, "bindings.manifest")
        with open(args.depfile, "w", encoding="utf-8") as handle:
            handle.write("%s: %s\n" % (target.replace(" ", "\\ "), " ".join(h.replace(" ", "\\ ") for h in headers)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
