/*
 * Expands the keyword list into a fixed-size table of strings and serves words by position. The
 * enum in the header expands the same list, so an enum value is also its word's index.
 */
#include "engine/particle3d/PUScriptKeywords.h"

#include <array>

namespace ge {

namespace {
constexpr const char* kKeywords[] = {
#define PU_KEYWORD(name, text) text,
#include "engine/particle3d/PUScriptKeywords.def"
#undef PU_KEYWORD
};
constexpr std::size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
static_assert(kKeywordCount == 423, "the keyword positions are fixed: append only past the last one");
static_assert(kKeywordCount <= PU_KEYWORD_TABLE_SIZE, "the table holds every keyword");

const std::array<std::string, PU_KEYWORD_TABLE_SIZE>& table()
{
    // Built on first use, never destroyed: translators may run from static destructors.
    static const auto* words = [] {
        // Value-initialised, so slots after the last keyword stay empty strings.
        auto* built = new std::array<std::string, PU_KEYWORD_TABLE_SIZE>();
        for (std::size_t i = 0; i < kKeywordCount; ++i)
            (*built)[i] = kKeywords[i];
        return built;
    }();
    return *words;
}
} // namespace

const std::string& puKeyword(std::size_t position)
{
    static const std::string empty;
    // Positions 423 to 999 read an empty slot, while 1000 and above never touch the table.
    return position < PU_KEYWORD_TABLE_SIZE ? table()[position] : empty;
}

} // namespace ge
