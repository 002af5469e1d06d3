#pragma once
// The engine's built-in programs as data: key, kind and the two sources.
#include <cstddef>

namespace ge {

struct BuiltinProgram {
    const char* key;
    int kind;
    const char* vertex;
    const char* fragment;
    bool lit; // the light-count text goes in front of both sources
    bool normalMapping; // and the normal-mapping define after it
};

// The 35 built-in programs in creation order.
const BuiltinProgram* builtinPrograms(std::size_t* count);
// The row of a kind (0 to 34), or null.
const BuiltinProgram* builtinProgramOfKind(int kind);

} // namespace ge
