/*
 * Moves a node to random places around the position it had when the action started.
 * startWithTarget records that position, update places the node afresh from it at each step, and
 * stop puts it back.
 */
#include "game/modules/Shake.h"

#include "engine/scene/Node.h"

#include <cstdlib>
#include <new>

Shake* Shake::create(float duration, float strength)
{
    return create(duration, strength, strength);
}

Shake* Shake::create(float duration, float strengthX, float strengthY)
{
    Shake* shake = new (std::nothrow) Shake();
    if (!shake)
        return nullptr;
    shake->initWithDuration(duration, strengthX, strengthY);
    shake->autorelease();
    return shake;
}

bool Shake::initWithDuration(float duration, float strengthX, float strengthY)
{
    ActionInterval::initWithDuration(duration);
    _strengthX = strengthX;
    _strengthY = strengthY;
    return true;
}

Shake* Shake::clone() const
{
    return create(_duration, _strengthX, _strengthY);
}

Shake* Shake::reverse() const
{
    // Negated strengths cover the same symmetric range, so the reversed shake looks like the
    // forward one.
    return create(_duration, -_strengthX, -_strengthY);
}

void Shake::startWithTarget(ge::Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target)
        _initialPosition = target->getPosition();
}

void Shake::stop()
{
    if (_target)
        _target->setPosition(_initialPosition);
    ActionInterval::stop();
}

void Shake::update(float)
{
    if (!_target)
        return;
    // Each factor 2u - 1 lies in [-1, 1]; x draws first.
    const float u = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
    const float v = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
    // Measured from the start position, so offsets do not add up: strength 10 and u = 0.75 give x
    // + 5.
    _target->setPosition(_initialPosition.x + _strengthX * (2.0f * u - 1.0f),
                         _initialPosition.y + _strengthY * (2.0f * v - 1.0f));
}
