#pragma once
// The creation pattern of the engine's reference-counted kinds (nodes,
// actions, frames, components): allocate without throwing, run an
// initialiser, autorelease; a failed initialiser releases the object.
#include <new>
#include <utility>

namespace ge {

// A freshly allocated object (null when allocation failed) is initialised by
// init; it is autoreleased when that succeeds, otherwise released (which
// destroys it unless its initialiser handed a reference out) and null is
// answered.
template <class T, class Init>
T* initAndAutorelease(T* object, Init&& init)
{
    if (object && init(object)) {
        object->autorelease();
        return object;
    }
    if (object)
        object->release();
    return nullptr;
}

// The same for a kind whose constructor is public.
template <class T, class Init>
T* createNode(Init&& init)
{
    return initAndAutorelease(new (std::nothrow) T(), std::forward<Init>(init));
}

} // namespace ge
