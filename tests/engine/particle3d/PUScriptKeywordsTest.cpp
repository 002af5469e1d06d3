// The keyword table: fixed positions, the words that stand twice, and exact
// comparison without case folding or trimming.
#include "engine/particle3d/PUScriptKeywords.h"

#include <gtest/gtest.h>

using namespace ge;

// Pins the script keyword table down through its two lookups, by position and by enumerator, and
// through the match of a word against one enumerator. The positions are written out as numbers, so
// a word inserted or moved within the table shifts its neighbours and fails here. The second test
// then walks the table by its declared size and counts the filled entries, which catches a word
// added or lost between the sampled positions.
TEST(PUScriptKeywords, PositionsAreFixed)
{
    const struct {
        std::size_t position;
        const char* word;
    } cases[] = {
        {0, "group_mask"},
        {26, "material"},
        {40, "point"},
        {59, "technique"},
        {60, "visual_particle_quota"},
        {73, "max_velocity"},
        {101, "start_texture_coords_range"},
        {102, "end_texture_coords_range"},
        {126, "extern"},
        {245, "point"},
        {322, "start_texture_coords_range"},
        {323, "end_texture_coords_range"},
        {379, "Box"},
        {417, "static"},
        {422, "scene_node_position"},
        {423, ""},
        {999, ""},
        {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(puKeyword(c.position), c.word) << c.position;
    EXPECT_EQ(puKeyword(PUKeyword::point), puKeyword(PUKeyword::point_alt));
    EXPECT_EQ(static_cast<std::size_t>(PUKeyword::point_alt), 245u);
    EXPECT_EQ(static_cast<std::size_t>(PUKeyword::scene_node_position), 422u);
    EXPECT_EQ(puKeyword(PUKeyword::static_), "static");
}

TEST(PUScriptKeywords, ComparisonIsExact)
{
    EXPECT_TRUE(isPUKeyword("visual_particle_quota", PUKeyword::visual_particle_quota));
    EXPECT_FALSE(isPUKeyword("Visual_particle_quota", PUKeyword::visual_particle_quota));
    EXPECT_FALSE(isPUKeyword("visual_particle_quota ", PUKeyword::visual_particle_quota));
    EXPECT_FALSE(isPUKeyword("visual_particle", PUKeyword::visual_particle_quota));
    EXPECT_FALSE(isPUKeyword("box", PUKeyword::Box));

    // With scene_node_position at 422 as the last word and no gap before it, the filled entries
    // number 422 + 1 = 423.
    std::size_t words = 0;
    for (std::size_t i = 0; i < PU_KEYWORD_TABLE_SIZE; ++i)
        words += puKeyword(i).empty() ? 0 : 1;
    EXPECT_EQ(words, 423u);
}
