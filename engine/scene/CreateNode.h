#pragma once
// The creation pattern of the node kinds: allocate without throwing, run an
// initialiser, autorelease; a failed initialiser deletes the object.
#include <new>

namespace ge {

template <class T, class Init>
T* createNode(Init init)
{
    T* object = new (std::nothrow) T();
    if (object && init(object)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

} // namespace ge
