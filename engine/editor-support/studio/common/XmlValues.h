#pragma once
// How the editor's project files spell values: "True" is the only true text,
// numbers are read from their leading numeric text and anything else reads
// as 0.
#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ge::studio::xml {

inline bool isTrue(const char* text)
{
    return text && std::strcmp(text, "True") == 0;
}

// A 64-bit read narrowed to 32 bits, as the editor's files were read.
inline int toInt(const char* text)
{
    return text ? static_cast<int>(static_cast<std::uint32_t>(std::strtoll(text, nullptr, 10))) : 0;
}

inline float toFloat(const char* text)
{
    return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

inline std::uint8_t toByte(const char* text)
{
    return static_cast<std::uint8_t>(toInt(text));
}

inline bool named(const tinyxml2::XMLAttribute* attribute, const char* name)
{
    return std::strcmp(attribute->Name(), name) == 0;
}

inline bool named(const tinyxml2::XMLElement* element, const char* name)
{
    return std::strcmp(element->Name(), name) == 0;
}

// The element's attribute as a number, or the fallback when it has none.
inline float floatOr(const tinyxml2::XMLElement* element, const char* name, float fallback)
{
    const char* text = element->Attribute(name);
    return text ? toFloat(text) : fallback;
}

inline std::uint8_t byteOr(const tinyxml2::XMLElement* element, const char* name, std::uint8_t fallback)
{
    const char* text = element->Attribute(name);
    return text ? toByte(text) : fallback;
}

} // namespace ge::studio::xml
