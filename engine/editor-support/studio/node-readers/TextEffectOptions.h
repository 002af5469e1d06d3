#pragma once
// The outline, shadow and localisation options that a text label and a
// button title share: read once from the project's XML, written once into
// either option table.
#include "engine/editor-support/studio/StudioLayout_generated.h"

#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace ge::studio {

struct TextEffectOptions {
    bool outline = false;
    int outlineSize = 1;
    csb::Color outlineColour{255, 0, 0, 0};
    bool shadow = false;
    float shadowOffsetX = 2;
    float shadowOffsetY = -2;
    int shadowBlur = 0;
    csb::Color shadowColour{255, 0, 0, 0};
    bool localized = false;

    // True when the attribute is one of these options.
    bool readAttribute(const std::string& name, const char* value);
    // The OutlineColor and ShadowColor elements; a missing one is black.
    void readColours(const tinyxml2::XMLElement* outlineElement, const tinyxml2::XMLElement* shadowElement);

    // Builds into a label's or a button's option table: both name the
    // fields alike.
    template <class OptionsBuilder>
    void addTo(OptionsBuilder& options) const
    {
        options.add_outlineEnabled(outline);
        options.add_outlineColor(&outlineColour);
        options.add_outlineSize(outlineSize);
        options.add_shadowEnabled(shadow);
        options.add_shadowColor(&shadowColour);
        options.add_shadowOffsetX(shadowOffsetX);
        options.add_shadowOffsetY(shadowOffsetY);
        options.add_shadowBlurRadius(shadowBlur);
        options.add_isLocalized(localized);
    }
};

} // namespace ge::studio
