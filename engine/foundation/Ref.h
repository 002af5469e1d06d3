#pragma once

#include <cstdint>

namespace ge {

// Base of every engine object shared by pointer. Lives by its reference
// count; objects handed to an autorelease pool lose one reference at the end
// of the frame.
class Ref {
public:
    virtual ~Ref();

    void retain() { ++_referenceCount; }
    // Destroys the object when the count reaches 0. Releasing a destroyed
    // object is the caller's fault.
    void release()
    {
        if (--_referenceCount == 0)
            destroy();
    }
    // Hands the caller's reference to the current pool; the count is unchanged.
    Ref* autorelease();
    std::uint32_t getReferenceCount() const { return _referenceCount; }

    std::uint32_t getObjectId() const { return _id; }

    // Non-zero while the script host keeps a binding (userdata) for the object.
    std::int32_t getScriptHandle() const { return _scriptHandle; }
    void setScriptHandle(std::int32_t handle) { _scriptHandle = handle; }
    // The script host's object push records the handle through this address.
    std::int32_t* getScriptHandleAddress() { return &_scriptHandle; }
    void* getScriptObject() const { return _scriptObject; }
    void setScriptObject(void* object) { _scriptObject = object; }
    bool isRooted() const { return _rooted; }
    void setRooted(bool rooted) { _rooted = rooted; }
    // True once a weak handle has named the object (WeakHandle.h).
    bool isWatched() const { return _watched; }
    void setWatched() { _watched = true; }

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    // Lets go of the object's weak and script handles, then deletes it.
    void destroy();
    // What must stop seeing the object before it goes: its weak handles and
    // its script binding.
    void forgetHandles();

    // The pointer first: subclasses' members start 29 bytes in.
    void* _scriptObject = nullptr;
    std::uint32_t _referenceCount = 1;
    std::uint32_t _id;
    std::int32_t _scriptHandle = 0;
    bool _rooted = false;
    bool _watched = false;
};

// How engine code stays safe from a callback (a script's handler among them)
// that drops every other reference to what the code goes on with: the code
// holds it across the call. An object already in its destructor (which may
// still call out) has none to hold.
class KeepAlive {
public:
    // Held for the scope: the code that raises the event goes on with the
    // object, or returns or stores it, within this scope.
    explicit KeepAlive(Ref* object) : _object(held(object))
    {
        if (_object)
            _object->retain();
    }
    // Held until the current autorelease pool is next cleared, at the end of
    // the frame: for a helper whose callers, further up the stack and out of
    // any scope it has, go on with the object after the callback (a widget's
    // event raised from overridden touch handlers, a label laid out by
    // whatever asked for its size, a node taken out of the scene the frame
    // is walking).
    static void untilFrameEnd(Ref* object)
    {
        if (held(object)) {
            object->retain();
            object->autorelease();
        }
    }
    ~KeepAlive()
    {
        if (_object)
            _object->release();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    static Ref* held(Ref* object) { return object && object->getReferenceCount() > 0 ? object : nullptr; }

    Ref* _object;
};

// Points a member that holds a reference at another object (or null): the new
// one is retained before the old one is released, so passing the object
// already held is safe.
template <class T>
void assignRetained(T*& member, T* object)
{
    if (object)
        object->retain();
    if (member)
        member->release();
    member = object;
}

// Called once for every Ref that goes: as its count reaches 0, before its
// destructors run (or from its destructor when it is deleted without a
// release). The script-engine registry installs it so that a script engine
// can drop its bindings of dying objects.
using RefDestroyedHook = void (*)(Ref*);
// Returns the hook it replaces.
RefDestroyedHook setRefDestroyedHook(RefDestroyedHook hook);

} // namespace ge
