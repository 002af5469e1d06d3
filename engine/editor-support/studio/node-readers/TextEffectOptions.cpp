/*
 * Collects the outline, shadow and localisation settings of a text from editor XML. A caller
 * offers attributes one by one to readAttribute and hands the two colour elements to readColours;
 * both have to be done before addTo copies the values into a builder.
 */
#include "engine/editor-support/studio/node-readers/TextEffectOptions.h"

#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/Utils.h"

#include <tinyxml2.h>

#include <cstdlib>

namespace ge::studio {

namespace {

// A colour element; absent channels (or no element) read as opaque black.
csb::Color xmlColour(const tinyxml2::XMLElement* element)
{
    auto byte = [&](const char* name, int fallback) {
        const char* value = element ? element->Attribute(name) : nullptr;
        // The fallback serves only an absent attribute; text that does not begin with a number
        // reads as 0.
        return static_cast<std::uint8_t>(value ? std::atoi(value) : fallback);
    };
    return csb::Color(byte("A", 255), byte("R", 0), byte("G", 0), byte("B", 0));
}

} // namespace

bool TextEffectOptions::readAttribute(const std::string& name, const char* value)
{
    if (name == "OutlineEnabled")
        outline = xml::isTrue(value);
    else if (name == "OutlineSize")
        outlineSize = std::atoi(value);
    else if (name == "ShadowEnabled")
        shadow = xml::isTrue(value);
    else if (name == "ShadowOffsetX")
        shadowOffsetX = static_cast<float>(utils::atof(value));
    else if (name == "ShadowOffsetY")
        shadowOffsetY = static_cast<float>(utils::atof(value));
    else if (name == "ShadowBlurRadius")
        shadowBlur = std::atoi(value);
    else if (name == "IsLocalized")
        localized = xml::isTrue(value);
    else
        return false;
    // An option whose attribute never comes keeps its initial value, such as a shadow offset of
    // (2, -2).
    return true;
}

void TextEffectOptions::readColours(const tinyxml2::XMLElement* outlineElement,
                                    const tinyxml2::XMLElement* shadowElement)
{
    // Both colours are overwritten on every call, even when an element is null.
    outlineColour = xmlColour(outlineElement);
    shadowColour = xmlColour(shadowElement);
}

} // namespace ge::studio
