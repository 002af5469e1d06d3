#pragma once

// The actions the timeline player builds where the general ones do not fit:
// a sprite-frame switch, a sound, rotations that never wrap the angle, and the
// instant ease that jumps to the end value when its interval starts.

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"

#include <string>

namespace ge {
class SpriteFrame;
}

namespace ge::builder {

class BuilderSetSpriteFrame : public ActionInstant {
public:
    static BuilderSetSpriteFrame* create(SpriteFrame* frame);
    ~BuilderSetSpriteFrame() override;

    BuilderSetSpriteFrame* clone() const override { return create(_frame); }
    BuilderSetSpriteFrame* reverse() const override { return clone(); }
    void update(float t) override;

private:
    BuilderSetSpriteFrame() = default;
    SpriteFrame* _frame = nullptr; // retained
};

class BuilderSoundEffect : public ActionInstant {
public:
    static BuilderSoundEffect* create(const std::string& file, float pitch, float pan, float gain);

    BuilderSoundEffect* clone() const override { return create(_file, _pitch, _pan, _gain); }
    BuilderSoundEffect* reverse() const override { return clone(); }
    void update(float t) override;

    const std::string& getFile() const { return _file; }

private:
    BuilderSoundEffect() = default;
    std::string _file;
    float _pitch = 1.0f, _pan = 0.0f, _gain = 1.0f;
};

// Which node angle a builder rotation drives.
enum class RotationAxis {
    Plain,
    SkewX,
    SkewY
};

// Turns by the straight difference between the destination and the angle the
// node has when the action starts: from 350 to 10 it turns back 340 degrees.
template <RotationAxis A>
class BuilderRotation : public ActionInterval {
public:
    static BuilderRotation* create(float duration, float angle);

    BuilderRotation* clone() const override { return create(_duration, _destination); }
    BuilderRotation* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    BuilderRotation() = default;
    float _start = 0.0f, _destination = 0.0f, _difference = 0.0f;
};

using BuilderRotateTo = BuilderRotation<RotationAxis::Plain>;
using BuilderRotateXTo = BuilderRotation<RotationAxis::SkewX>;
using BuilderRotateYTo = BuilderRotation<RotationAxis::SkewY>;

// Hands 1 to its inner action for every tick: the property jumps to the end
// value at the start of the interval, which still lasts its whole duration.
class BuilderEaseInstant : public ActionEase {
public:
    // Null for a null inner action.
    static BuilderEaseInstant* create(ActionInterval* action);

    // Each copy gets its own inner action: copies run on different nodes.
    BuilderEaseInstant* clone() const override;
    BuilderEaseInstant* reverse() const override;
    void update(float t) override;

private:
    BuilderEaseInstant() = default;
};

} // namespace ge::builder
