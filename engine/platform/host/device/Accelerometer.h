#pragma once
// The accelerometer of this host: no sensor exists, so samples are injected
// (by tests or a tool) and turned into acceleration events like device ones.

namespace ge {
namespace host {

class Accelerometer {
public:
    // Interface orientations as the device reports them.
    enum Orientation {
        PORTRAIT = 1,
        PORTRAIT_UPSIDE_DOWN = 2,
        LANDSCAPE_RIGHT = 3,
        LANDSCAPE_LEFT = 4
    };

    static Accelerometer* getInstance();

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    void setInterval(float interval) { _interval = interval; }
    float getInterval() const { return _interval; }
    void setOrientation(int orientation) { _orientation = orientation; }

    // A sample in g; dispatched (rotated to the orientation) while enabled.
    void injectSample(double x, double y, double z, double timestamp);

private:
    Accelerometer() = default;

    bool _enabled = false;
    float _interval = 0.02f;
    int _orientation = PORTRAIT;
};

} // namespace host
} // namespace ge
