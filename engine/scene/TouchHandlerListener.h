#pragma once
// The touch listener of a class that takes touches through the eight
// onTouch*/onTouches* methods (layers, studio input delegates), and the
// rebuild that applies a change of its settings.
#include <vector>

#include "engine/foundation/EventListener.h"

namespace ge {

// One touch at a time (swallowing as asked) or all touches at once; each
// callback calls the handler's method of the same event. Null when the
// listener cannot be made. The listener is autoreleased.
template <class Handler>
EventListener* createTouchHandlerListener(Handler* handler, bool allAtOnce, bool swallowTouches)
{
    if (!allAtOnce) {
        auto* listener = EventListenerTouchOneByOne::create();
        if (!listener)
            return nullptr;
        listener->setSwallowTouches(swallowTouches);
        listener->touchBegan = [handler](Touch* touch, Event* event) { return handler->onTouchBegan(touch, event); };
        listener->touchMoved = [handler](Touch* touch, Event* event) { handler->onTouchMoved(touch, event); };
        listener->touchEnded = [handler](Touch* touch, Event* event) { handler->onTouchEnded(touch, event); };
        listener->touchCancelled = [handler](Touch* touch, Event* event) { handler->onTouchCancelled(touch, event); };
        return listener;
    }
    auto* listener = EventListenerTouchAllAtOnce::create();
    if (!listener)
        return nullptr;
    using Touches = const std::vector<Touch*>&;
    listener->touchesBegan = [handler](Touches touches, Event* event) { handler->onTouchesBegan(touches, event); };
    listener->touchesMoved = [handler](Touches touches, Event* event) { handler->onTouchesMoved(touches, event); };
    listener->touchesEnded = [handler](Touches touches, Event* event) { handler->onTouchesEnded(touches, event); };
    listener->touchesCancelled = [handler](Touches touches, Event* event) {
        handler->onTouchesCancelled(touches, event);
    };
    return listener;
}

// Stores a setting the touch listener is built from; a handler whose touches
// are on builds its listener again so the setting takes effect now.
template <class Handler, class Setting>
void changeTouchSetting(Handler* handler, Setting& setting, Setting value, bool touchEnabled)
{
    if (value == setting)
        return;
    setting = value;
    if (touchEnabled) {
        handler->setTouchEnabled(false);
        handler->setTouchEnabled(true);
    }
}

} // namespace ge
