/*
 * Holds one small armature as JSON and as XML text, and turns JSON text into binary records. The
 * conversion parses the text and walks it from the root: node describes one value, fill puts each
 * child's record into its slot, and both append to one shared writer. A container reserves the
 * block for its children before visiting them, so the records of a child's own children come
 * later. The two texts have to change together, since tests expect equal records from both.
 */
#pragma once
// One small armature export ("hero": a body bone with an arm, a three-frame
// walk and one sub-texture) written in each export form, the binary form
// made from the JSON text, and a scratch folder to read them from.
#include "tests/engine/editor-support/studio/BinaryJsonWriter.h"
#include "tests/support/ScratchFolder.h"

#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ge::test {

// Angles: 170 and -170 degrees (2.9670597 radians), so the walk's first
// frame needs unwrapping; the XML form gives y down and degrees.
inline const char* kHeroJson = R"({
  "content_scale": 1.0,
  "armature_data": [{
    "strength": 1, "version": 0.2, "name": "hero",
    "bone_data": [
      {"name": "body", "parent": null, "x": 5, "y": 6, "z": 1,
       "display_data": [{"name": "body.png", "displayType": 0, "skin_data": [{"x": 1, "y": 2, "cX": 1, "cY": 1}]}]},
      {"name": "arm", "parent": "body", "z": 2,
       "display_data": [{"name": "arm.png", "displayType": 0, "skin_data": [{"x": 0, "y": 0}]},
                        {"name": "sword", "displayType": 1}]}
    ]
  }],
  "animation_data": [{
    "name": "hero",
    "mov_data": [{
      "name": "walk", "dr": 9, "to": 2, "drTW": 8, "lp": true, "twE": 0,
      "mov_bone_data": [{
        "name": "body", "dl": 0,
        "frame_data": [
          {"dr": 2, "x": 10, "y": 20, "kX": 2.9670597, "kY": -2.9670597},
          {"dr": 3, "kX": -2.9670597, "kY": 2.9670597, "evt": "step"},
          {"dr": 4, "dI": 1, "twE": 1}
        ]
      }]
    }]
  }],
  "texture_data": [{
    "name": "body", "width": 64, "height": 64, "pX": 0.25, "pY": 0.25,
    "contour_data": [{"vertex": [{"x": 5, "y": 6}, {"x": 3, "y": 4}, {"x": 1, "y": 2}]}]
  }]
})";

// The same values in this form's units: y and kY change sign, so 20 is written as -20 and -170
// degrees as 170. The pivot is in pixels and pY counts from the other edge: (64 - 48) / 64 gives
// 0.25. The contour is listed in the opposite order to the JSON.
inline const char* kHeroXml = R"(<?xml version="1.0" encoding="utf-8"?>
<skeleton name="hero" version="1.5">
  <armatures>
    <armature name="hero">
      <b name="body" z="1"><d name="body.png"/></b>
      <b name="arm" parent="body" z="2"><d name="arm.png"/><d name="sword" isArmature="1"/></b>
    </armature>
  </armatures>
  <animations>
    <animation name="hero">
      <mov name="walk" dr="9" to="2" drTW="8" lp="1" twE="NaN">
        <b name="body" sc="1" dl="0">
          <f dr="2" x="10" y="-20" kX="170" kY="170"/>
          <f dr="3" kX="-170" kY="-170" evt="step"/>
          <f dr="4" dI="1" twE="1"/>
        </b>
      </mov>
    </animation>
  </animations>
  <TextureAtlas>
    <SubTexture name="body" width="64" height="64" pX="16" pY="48">
      <con><con_vt x="1" y="-2"/><con_vt x="3" y="-4"/><con_vt x="5" y="-6"/></con>
    </SubTexture>
  </TextureAtlas>
</skeleton>
)";

// The binary JSON form of a JSON text: every member keeps its key and its
// position; numbers keep their JSON text, true and false become "1" and "0".
class BinaryJsonFromJson {
public:
    static std::string convert(const std::string& json, bool compressed = false)
    {
        rapidjson::Document document;
        document.Parse(json.c_str());
        BinaryJsonFromJson converter;
        // A blank record takes the root's slot before anything else is written; it is filled in
        // once the whole tree below it has been built.
        const std::uint32_t root = converter._writer.nodes({BinaryJsonWriter::Node{}});
        converter._writer.nodeAt(root) = converter.node("", document);
        return converter._writer.image(compressed);
    }

private:
    BinaryJsonFromJson() { _object = static_cast<std::int16_t>(_writer.object("object", {})); }

    BinaryJsonWriter::Node node(const std::string& key, const rapidjson::Value& value)
    {
        BinaryJsonWriter::Node made;
        if (value.IsObject() || value.IsArray()) {
            const int count = value.IsObject() ? static_cast<int>(value.MemberCount()) : static_cast<int>(value.Size());
            made.object = value.IsObject() ? _object : std::int16_t(-1);
            made.attribute = -1;
            // The count is kept in one byte, so an object or array converted here can have at most
            // 255 members.
            made.childCount = static_cast<std::uint8_t>(count);
            // A container keeps its key in value and the offset of its child block in children; a
            // leaf, further down, keeps its text in value and its key in children.
            made.value = _writer.text(key);
            made.children = _writer.nodes(std::vector<BinaryJsonWriter::Node>(static_cast<std::size_t>(count)));
            int i = 0;
            if (value.IsObject())
                for (const auto& member : value.GetObject())
                    fill(made.children, i++, member.name.GetString(), member.value);
            else
                for (const auto& element : value.GetArray())
                    fill(made.children, i++, "", element);
            return made;
        }
        made.object = -1;
        made.attribute = 0;
        made.childCount = static_cast<std::uint8_t>(value.GetType());
        made.value = _writer.text(textOf(value));
        made.children = _writer.text(key);
        return made;
    }

    void fill(std::uint32_t block, int index, const std::string& key, const rapidjson::Value& value)
    {
        const BinaryJsonWriter::Node made = node(key, value);
        // Offsets step by 16 for each record, so index 2 of a block at 32 is at 64. The slot is
        // looked up only after the child is built, because building it adds records to the writer.
        _writer.nodeAt(block + static_cast<std::uint32_t>(index) * 16) = made;
    }

    static std::string textOf(const rapidjson::Value& value)
    {
        if (value.IsString())
            return value.GetString();
        if (value.IsBool())
            return value.GetBool() ? "1" : "0";
        if (value.IsNumber()) {
            char text[32];
            // Nine significant digits are enough to bring a float back unchanged; 1.0 comes out as
            // "1".
            std::snprintf(text, sizeof text, "%.9g", value.GetDouble());
            return text;
        }
        // A null has no text, so a null parent becomes an empty name.
        return "";
    }

    BinaryJsonWriter _writer;
    std::int16_t _object = 0;
};

} // namespace ge::test
