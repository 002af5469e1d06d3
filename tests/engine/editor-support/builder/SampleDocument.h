#pragma once
// The sample game's builder screen (samples/game/res/builder/panel.gebi): a
// script-controlled panel that slides in ("intro", chained to a looping
// "spin"), with a title outlet, a spinning square outlet, a button whose
// callback the script binds, and a keyframe callback at the end of the intro.
// The committed file is this document encoded; a test keeps the two equal
// (GE_WRITE_SAMPLE=1 rewrites the file).

#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"

namespace ge::test::builder {

inline Document sampleDocument()
{
    Document d;
    d.scriptControlled = true;
    d.sequences = {sequence("intro", 0, 1, 1), sequence("spin", 1, 2, 1)};
    // Before the end: the chained "spin" stops what still runs on the root.
    d.sequences[0].callbacks = {CallbackKey{0.9f, "onIntroDone", 1}};

    NodeRecord title = node("GELabelTTF", {position(50, 85, 4), text(kFontName, "fontName", "DejaVu Sans"),
                                           text(kText, "string", "Laid out by a builder document"),
                                           scaledFloat("fontSize", 26), color3("color", 255, 230, 160)});
    title.memberTarget = 1;
    title.memberName = "title";

    NodeRecord square =
        node("GELayerColor", {position(50, 50, 4), size("contentSize", 80, 80), pair(kPoint, "anchorPoint", 0.5f, 0.5f),
                              flag("ignoreAnchorPointForPosition", false), color3("color", 90, 200, 120),
                              byteProperty("opacity", 255), integer(kInteger, "tag", 2)});
    square.memberTarget = 1;
    square.memberName = "square";
    square.animations[1] = {AnimatedProperty{"rotation", kDegrees, {{0, floatValue(0)}, {2, floatValue(360)}}}};
    square.animations[0] = {AnimatedProperty{"scale", kScale, {{0, pairValue(0.2f, 0.2f), 12}, {1, pairValue(1, 1)}}},
                            AnimatedProperty{"opacity", kByte, {{0, byteValue(0)}, {0.6f, byteValue(255)}}}};

    NodeRecord button =
        node("GEControlButton", {position(50, 20, 4), text(kString, "title|1", "Spin faster"),
                                 text(kFontName, "titleTTF|1", "DejaVu Sans"), scaledFloat("titleTTFSize|1", 22),
                                 color3("titleColor|1", 255, 255, 255), integer(kInteger, "tag", 3)});
    button.properties.push_back(controlCallback("onTap", 2, 0x40)); // touch up inside

    NodeRecord panel =
        node("GELayerGradient",
             {position(0, 0), size("contentSize", 100, 100, 1), color3("startColor", 40, 50, 90),
              color3("endColor", 20, 20, 40), byteProperty("startOpacity", 255), byteProperty("endOpacity", 255)},
             {title, square, button});
    panel.animations[0] = {
        AnimatedProperty{"position", kPosition, {{0, pairValue(0, -100), 3, 2}, {1, pairValue(0, 0)}}}};
    panel.properties[0] = position(0, 0, 0);

    d.root = node("GELayer", {size("contentSize", 100, 100, 1)}, {panel});
    d.root.controllerName = "BuilderSample";
    d.autoPlay = -1; // the script starts "intro" once its callbacks are bound
    return d;
}

} // namespace ge::test::builder
