#pragma once

#include <utility>

namespace ge {

// An owning pointer to a reference-counted engine object: it retains what it
// is given and releases it when reset, reassigned or destroyed. Members that
// keep an object they do not own through the node tree hold it this way, so a
// script that frees the object elsewhere cannot leave them pointing at freed
// memory. It reads like the raw pointer it replaces.
template <class T>
class Retained {
public:
    Retained() = default;
    Retained(T* object) : _object(object) // NOLINT: converts like a raw pointer
    {
        if (_object)
            _object->retain();
    }
    Retained(const Retained& other) : Retained(other._object) {}
    Retained(Retained&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    ~Retained()
    {
        if (_object)
            _object->release();
    }

    // The new object is retained before the old one is released, so assigning
    // the object already held is safe.
    Retained& operator=(T* object)
    {
        if (object)
            object->retain();
        T* old = std::exchange(_object, object);
        if (old)
            old->release();
        return *this;
    }
    Retained& operator=(const Retained& other) { return *this = other._object; }
    Retained& operator=(Retained&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(_object, std::exchange(other._object, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }

    void reset() { *this = nullptr; }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    operator T*() const { return _object; } // NOLINT: reads like a raw pointer

private:
    T* _object = nullptr;
};

} // namespace ge
