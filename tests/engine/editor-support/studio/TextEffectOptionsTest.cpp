// The outline, shadow and localisation options of button titles and text
// labels, converted from the project's XML into each option table.
#include "engine/editor-support/studio/widget-readers/ButtonReader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/widget-readers/TextReaders.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

using namespace ge;
namespace csb = ge::studio::csb;

namespace {

// Holds the option values in plain form, so that tables of two different generated types can go
// through one comparison. effectsOf() and the cases below fill it by position, so a field added or
// moved here has to be added or moved in both.
struct Effects {
    bool outline;
    int outlineSize;
    // Channels are in the order alpha, red, green, blue, as in shadowArgb.
    int outlineArgb[4];
    bool shadow;
    float shadowX, shadowY;
    int blur;
    int shadowArgb[4];
    bool localized;
};

// A template because ButtonOptions and TextOptions are unrelated generated types that share these
// accessor names. Both colours have to be in the table: FlatBuffers returns null for an absent one
// and the pointers are read unchecked, so the converters must write them even for an element with
// no children.
template <class Options>
Effects effectsOf(const Options* o)
{
    const csb::Color* oc = o->outlineColor();
    const csb::Color* sc = o->shadowColor();
    return {o->outlineEnabled(),
            o->outlineSize(),
            {oc->a(), oc->r(), oc->g(), oc->b()},
            o->shadowEnabled(),
            o->shadowOffsetX(),
            o->shadowOffsetY(),
            o->shadowBlurRadius(),
            {sc->a(), sc->r(), sc->g(), sc->b()},
            o->isLocalized()};
}

void expectEffects(const Effects& actual, const Effects& expected)
{
    // EXPECT rather than ASSERT, so one run lists each option that differs.
    EXPECT_EQ(actual.outline, expected.outline);
    EXPECT_EQ(actual.outlineSize, expected.outlineSize);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actual.outlineArgb[i], expected.outlineArgb[i]) << "outline channel " << i;
        EXPECT_EQ(actual.shadowArgb[i], expected.shadowArgb[i]) << "shadow channel " << i;
    }
    EXPECT_EQ(actual.shadow, expected.shadow);
    EXPECT_FLOAT_EQ(actual.shadowX, expected.shadowX);
    EXPECT_FLOAT_EQ(actual.shadowY, expected.shadowY);
    EXPECT_EQ(actual.blur, expected.blur);
    EXPECT_EQ(actual.localized, expected.localized);
}

// Converts one object element with the reader and hands its table to check.
template <class Options, class Reader, class Check>
void convert(Reader* reader, const std::string& xml, Check check)
{
    tinyxml2::XMLDocument document;
    // ASSERT leaves convert() alone, before check runs; the calling test carries on with its next
    // reader.
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(reader->createOptionsWithFlatBuffers(document.RootElement(), &builder));
    // The table is a view into the builder's buffer, so check must finish with it before convert()
    // returns.
    check(flatbuffers::GetRoot<Options>(builder.GetBufferPointer()));
}

TEST(TextEffectOptions, ButtonAndTextConvertEveryEffectAlike)
{
    // In the last case two ShadowColor elements give R="5" and then G="9", and the result is 255,
    // 0, 9, 0. The second element replaces the first instead of merging with it, a channel left
    // out becomes 0 and a missing alpha 255.
    const struct {
        const char* name;
        std::string xml;
        Effects expected;
    } cases[] = {
        {"every option set",
         R"(<E OutlineEnabled="True" OutlineSize="3" ShadowEnabled="True" ShadowOffsetX="4.5" ShadowOffsetY="-6.5"
               ShadowBlurRadius="7" IsLocalized="True">
              <OutlineColor A="11" R="12" G="13" B="14"/>
              <ShadowColor A="21" R="22" G="23" B="24"/>
            </E>)",
         {true, 3, {11, 12, 13, 14}, true, 4.5f, -6.5f, 7, {21, 22, 23, 24}, true}},
        {"nothing set: defaults, black colours",
         "<E/>",
         {false, 1, {255, 0, 0, 0}, false, 2.0f, -2.0f, 0, {255, 0, 0, 0}, false}},
        {"colour channels left out, the last element of a name wins",
         R"(<E OutlineEnabled="False"><OutlineColor R="1"/><ShadowColor R="5"/><ShadowColor G="9"/></E>)",
         {false, 1, {255, 1, 0, 0}, false, 2.0f, -2.0f, 0, {255, 0, 9, 0}, false}},
    };
    for (const auto& c : cases) {
        // Together with the inner trace this names both the case and the reader in a failure.
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("button");
            convert<csb::ButtonOptions>(studio::ButtonReader::getInstance(), c.xml,
                                        [&](const auto* options) { expectEffects(effectsOf(options), c.expected); });
        }
        {
            SCOPED_TRACE("text");
            convert<csb::TextOptions>(studio::TextReader::getInstance(), c.xml,
                                      [&](const auto* options) { expectEffects(effectsOf(options), c.expected); });
        }
    }
}

} // namespace
