/*
 * Declares timed effects that share one life cycle: create() takes the settings, update() receives
 * the progress t, and clone() passes the stored settings to create() again. The constructors are
 * protected, so outside code obtains an effect through create() or clone(). Values that have a
 * setter but no place among the create() parameters, such as the amplitude rate, are not handed
 * over by clone(). FlipY3D alone builds on another effect, FlipX3D, and takes over its
 * initialisation.
 */
#pragma once

#include "engine/actions/ActionGrid.h"

namespace ge {

// The effects that bend a node grid's picture by moving the vertices of a 3D
// grid. Every update rewrites the vertices from the original ones.

class Waves3D : public Grid3DAction {
public:
    static Waves3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    // The count is unsigned, so a negative argument turns into a huge number of waves: -1 becomes
    // 4294967295 where unsigned int has 32 bits.
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

    // Passes the current fields, so an amplitude changed by setAmplitude() reaches the copy.
    Waves3D* clone() const override { return create(_duration, _gridSize, _waves, _amplitude); }
    void update(float t) override;

protected:
    Waves3D() = default;

    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    // No creation parameter sets this; setAmplitudeRate() is the way to change it from outside.
    float _amplitudeRate = 1.0f;
};

// Turns the picture about its vertical axis (on a 1 x 1 grid).
class FlipX3D : public Grid3DAction {
public:
    static FlipX3D* create(float duration);
    bool initWithDuration(float duration);
    // False unless the size is 1 x 1.
    virtual bool initWithSize(const Size& gridSize, float duration);

    // The duration is enough, since initWithSize() admits a single grid size and there is none to
    // carry over.
    FlipX3D* clone() const override { return create(_duration); }
    void update(float t) override;

protected:
    FlipX3D() = default;
};

// Turns the picture about its horizontal axis.
class FlipY3D : public FlipX3D {
public:
    static FlipY3D* create(float duration);
    // Needs its own override: the inherited clone() would build a FlipX3D, and a copy made inside
    // a cloned Sequence would turn about the other axis. The unqualified create() finds the one
    // above, which hides the base version.
    FlipY3D* clone() const override { return create(_duration); }
    void update(float t) override;

protected:
    FlipY3D() = default;
};

// The one effect here that keeps a dirty flag, raised by a change of position.
class Lens3D : public Grid3DAction {
public:
    static Lens3D* create(float duration, const Size& gridSize, const Vec2& position, float radius);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius);
    // Returns a reference to the field: it follows later setPosition() calls and must not outlive
    // the action. Copy the value to remember an old position.
    const Vec2& getPosition() const { return _position; }
    // A new position makes the next update compute the lens again.
    void setPosition(const Vec2& position);
    float getLensEffect() const { return _lensEffect; }
    // Stores the value and leaves _dirty alone, so by itself it does not request a new computation
    // as setPosition() does. The same holds for setConcave().
    void setLensEffect(float lensEffect) { _lensEffect = lensEffect; }
    void setConcave(bool concave) { _concave = concave; }

    // The lens effect and the concave setting are not among the arguments, so a caller that
    // changed them has to set them on the copy as well.
    Lens3D* clone() const override { return create(_duration, _gridSize, _position, _radius); }
    void update(float t) override;

protected:
    Lens3D() = default;

    Vec2 _position;
    float _radius = 0.0f;
    float _lensEffect = 0.7f;
    bool _concave = false;
    // True from the start, so that the first update computes the lens even if setPosition() was
    // never called.
    bool _dirty = true;
};

// Joins a position and radius, as in Lens3D, with waves and an amplitude, as in Waves3D.
class Ripple3D : public Grid3DAction {
public:
    static Ripple3D* create(float duration, const Size& gridSize, const Vec2& position, float radius,
                            unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius, unsigned int waves,
                          float amplitude);
    const Vec2& getPosition() const { return _position; }
    // A plain store, unlike the setter in Lens3D: there is no flag to raise here.
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

    // Keep this order: radius, waves and amplitude are numbers that convert into each other
    // silently, so swapped arguments would still compile.
    Ripple3D* clone() const override { return create(_duration, _gridSize, _position, _radius, _waves, _amplitude); }
    void update(float t) override;

protected:
    Ripple3D() = default;

    Vec2 _position;
    float _radius = 0.0f;
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Moves every vertex by a random whole offset within the range each update.
class Shaky3D : public Grid3DAction {
public:
    static Shaky3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    // An int and a bool convert into each other silently: (5, false) passed by mistake as (false,
    // 5) compiles and means range 0 with shakeZ on.
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    Shaky3D* clone() const override { return create(_duration, _gridSize, _randrange, _shakeZ); }
    void update(float t) override;

protected:
    Shaky3D() = default;

    int _randrange = 0;
    bool _shakeZ = false;
};

// Has the same parameters, fields and defaults as Waves3D but shares none of its code, so a change
// to the settings of one does not reach the other.
class Liquid : public Grid3DAction {
public:
    static Liquid* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

    Liquid* clone() const override { return create(_duration, _gridSize, _waves, _amplitude); }
    void update(float t) override;

protected:
    Liquid() = default;

    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

class Waves : public Grid3DAction {
public:
    static Waves* create(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                         bool vertical);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                          bool vertical);
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

    // Horizontal goes before vertical, as in create(), although the fields are declared the other
    // way round. Both are bool, so a swap would compile and turn a copy of (true, false) into
    // (false, true).
    Waves* clone() const override { return create(_duration, _gridSize, _waves, _amplitude, _horizontal, _vertical); }
    void update(float t) override;

protected:
    Waves() = default;

    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
    bool _vertical = false;
    bool _horizontal = false;
};

// Takes a position but, unlike Lens3D and Ripple3D, no radius.
class Twirl : public Grid3DAction {
public:
    static Twirl* create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                         float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                          float amplitude);
    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

    Twirl* clone() const override { return create(_duration, _gridSize, _position, _twirls, _amplitude); }
    void update(float t) override;

protected:
    Twirl() = default;

    Vec2 _position;
    unsigned int _twirls = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Turns the picture away like a page; its grid is blitted with depth testing.
class PageTurn3D : public Grid3DAction {
public:
    static PageTurn3D* create(float duration, const Size& gridSize);
    // The other effects here use the inherited getter; this one replaces it.
    GridBase* getGrid() override;

    // The class adds no fields, so duration and grid size are all there is to pass on.
    PageTurn3D* clone() const override { return create(_duration, _gridSize); }
    void update(float t) override;

protected:
    PageTurn3D() = default;
};

} // namespace ge
