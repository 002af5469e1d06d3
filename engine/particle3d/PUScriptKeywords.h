#pragma once
// The vocabulary the particle script translators recognise: one table, built
// once, read by position. Words are compared exactly (no case folding).

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge {

enum class PUKeyword : std::uint16_t {
#define PU_KEYWORD(name, text) name,
#include "engine/particle3d/PUScriptKeywords.def"
#undef PU_KEYWORD
};

// Positions past the last keyword up to this size exist and are empty.
constexpr std::size_t PU_KEYWORD_TABLE_SIZE = 1000;

// The word at a position; empty beyond the keywords.
const std::string& puKeyword(std::size_t position);
inline const std::string& puKeyword(PUKeyword keyword)
{
    return puKeyword(static_cast<std::size_t>(keyword));
}

// True when the word is the keyword, byte for byte.
inline bool isPUKeyword(const std::string& word, PUKeyword keyword)
{
    return word == puKeyword(keyword);
}

} // namespace ge
