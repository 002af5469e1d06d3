// The device queries and settings of this host: display metrics, the
// accelerometer stand-in, and the effects it only notes. The system-font text
// renderer is in SystemText.cpp.
#include "engine/platform/Device.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/device/Accelerometer.h"

namespace ge {

// ------------------------------------------------------------------ density

namespace {

int s_dpi = -1;
Device::Idiom s_idiom = Device::Idiom::PHONE;
float s_screenScale = 1.0f;

} // namespace

int Device::getDPI()
{
    if (s_dpi < 0) {
        const float base = s_idiom == Idiom::PAD ? 132.0f : (s_idiom == Idiom::PHONE ? 163.0f : 160.0f);
        s_dpi = static_cast<int>(base * s_screenScale);
    }
    return s_dpi;
}

void Device::setDisplayMetrics(Idiom idiom, float screenScale)
{
    s_idiom = idiom;
    s_screenScale = screenScale > 0 ? screenScale : 1.0f;
    s_dpi = -1;
}

// ------------------------------------------------------------------ accelerometer and the rest

namespace host {

Accelerometer* Accelerometer::getInstance()
{
    static Accelerometer instance;
    return &instance;
}

void Accelerometer::injectSample(double x, double y, double z, double timestamp)
{
    if (!_enabled || !Director::hasInstance())
        return;
    Acceleration acc;
    acc.x = x;
    acc.y = y;
    acc.z = z;
    acc.timestamp = timestamp;
    switch (_orientation) {
    case PORTRAIT_UPSIDE_DOWN:
        acc.x = -y;
        acc.y = -x;
        break;
    case LANDSCAPE_RIGHT:
        acc.x = -y;
        acc.y = x;
        break;
    case LANDSCAPE_LEFT:
        acc.x = y;
        acc.y = -x;
        break;
    default: break;
    }
    EventAcceleration event(acc);
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher())
        dispatcher->dispatchEvent(&event);
}

} // namespace host

void Device::setAccelerometerEnabled(bool isEnabled)
{
    host::Accelerometer::getInstance()->setEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval)
{
    host::Accelerometer::getInstance()->setInterval(interval);
}

// No screen saver or vibration motor here: both are only noted.
void Device::setKeepScreenOn(bool keepScreenOn)
{
    log("Device: keep screen on %s (no effect on this host)", keepScreenOn ? "on" : "off");
}

void Device::vibrate(float duration)
{
    log("Device: vibrate %.2f s (no effect on this host)", duration);
}

} // namespace ge
