#pragma once

#include "engine/foundation/Ref.h"

#include <cstdint>

namespace ge {

// The shared record behind the weak handles of one object: it outlives the
// object and reads null from the moment the object's destructor starts.
class WeakAnchor {
public:
    // The anchor of a live object, made on first use; the caller holds one
    // reference to it. An object whose count has reached 0 is going and has
    // none (null): a handle to it reads null at once.
    static WeakAnchor* of(Ref* object);
    // Called as an object that ever had a handle goes (Ref.h).
    static void objectDestroyed(Ref* object);

    Ref* object() const { return _object; }
    void drop();

private:
    explicit WeakAnchor(Ref* object) : _object(object) {}

    Ref* _object;
    std::uint32_t _handles = 0;
};

// A back pointer that does not keep its object alive and reads null once the
// object is gone, instead of pointing at freed memory.
template <class T>
class WeakHandle {
public:
    WeakHandle() = default;
    WeakHandle(T* object) { *this = object; } // NOLINT: converts like a raw pointer
    WeakHandle(const WeakHandle& other) : WeakHandle(other.get()) {}
    ~WeakHandle() { reset(); }

    WeakHandle& operator=(T* object)
    {
        WeakAnchor* anchor = object ? WeakAnchor::of(object) : nullptr;
        reset();
        _anchor = anchor;
        _cached = object;
        return *this;
    }
    WeakHandle& operator=(const WeakHandle& other) { return *this = other.get(); }

    void reset()
    {
        if (_anchor)
            _anchor->drop();
        _anchor = nullptr;
        _cached = nullptr;
    }
    // The object, or null when it has been destroyed.
    T* get() const { return _anchor && _anchor->object() ? _cached : nullptr; }
    T* operator->() const { return get(); }
    operator T*() const { return get(); } // NOLINT: reads like a raw pointer

private:
    WeakAnchor* _anchor = nullptr;
    // The typed pointer, valid only while the anchor says the object lives
    // (the anchor keeps it as a Ref, which may sit at another address).
    T* _cached = nullptr;
};

} // namespace ge
