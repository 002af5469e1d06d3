/*
 * Makes the three timeline records, puts them on the autorelease pool, and drops the references
 * they hold when they are destroyed.
 */
#include "engine/editor-support/builder/BuilderRecords.h"

#include <new>

namespace ge::builder {

namespace {

template <class T>
T* autoreleased(T* object)
{
    if (object)
        object->autorelease();
    return object;
}

} // namespace

BuilderKeyframe* BuilderKeyframe::create()
{
    return autoreleased(new (std::nothrow) BuilderKeyframe());
}

BuilderKeyframe::~BuilderKeyframe()
{
    if (_object)
        _object->release();
}

BuilderSequenceProperty* BuilderSequenceProperty::create()
{
    auto* property = new (std::nothrow) BuilderSequenceProperty();
    // A record whose init fails is deleted at once, before the pool knows about it.
    if (property && !property->init()) {
        delete property;
        return nullptr;
    }
    return autoreleased(property);
}

BuilderSequence* BuilderSequence::create()
{
    return autoreleased(new (std::nothrow) BuilderSequence());
}

BuilderSequence::~BuilderSequence()
{
    // Assigning null releases the held channel through the same setter that retained it.
    setCallbackChannel(nullptr);
    setSoundChannel(nullptr);
}

} // namespace ge::builder
