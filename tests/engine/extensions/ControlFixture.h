#pragma once
// A running 64 x 64 scene for the extension controls, with solid-colour
// textures made in memory and a counter of the events a control sends.
#include <string>
#include <vector>

#include "engine/extensions/Control.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/widgets/WidgetFixture.h"

class ControlFixture : public WidgetFixture {
protected:
    // A sprite of one colour, w x h pixels.
    ge::Sprite* solid(int w, int h, ge::Color4B colour)
    {
        const std::string key = "solid" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(colour.r) +
                                "-" + std::to_string(colour.g) + "-" + std::to_string(colour.b);
        std::vector<ge::Color4B> pixels(static_cast<std::size_t>(w * h), colour);
        auto* image = new ge::Image();
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                               static_cast<std::int64_t>(pixels.size() * 4), w, h, 8, false);
        ge::Texture2D* texture = director->getTextureCache()->addImage(image, key);
        image->release();
        return ge::Sprite::createWithTexture(texture);
    }
};

// Counts one control event and remembers the value getter's reading.
class EventCounter : public ge::Ref {
public:
    using Ev = ge::extension::Control::EventType;
    void onEvent(ge::Ref*, Ev) { ++count; }
    void listen(ge::extension::Control* control, Ev event = Ev::VALUE_CHANGED)
    {
        control->addTargetForEvents(this, static_cast<ge::extension::Control::ActionHandler>(&EventCounter::onEvent),
                                    static_cast<int>(event));
    }
    int count = 0;
};
