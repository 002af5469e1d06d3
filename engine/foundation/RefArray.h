#pragma once

#include <cstdint>

namespace ge {

class Ref;

// A growable plain array of retained object pointers (malloc'd record). Only
// the operations that say so grow it; plain appends rely on the caller having
// made room. Every used slot holds one reference.
struct RefArray {
    std::int64_t num;
    std::int64_t max;
    Ref** arr;

    // Capacity 7 when 0 is asked; null when memory runs out.
    static RefArray* create(std::int64_t capacity);
    // Releases every object, frees the record and nulls the pointer.
    static void destroy(RefArray*& array);

    void removeAllObjects();
    void doubleCapacity();
    void ensureExtraCapacity(std::int64_t extra);
    void shrink();
    // The first index holding the object, or -1.
    std::int64_t getIndexOfObject(Ref* object) const;
    bool containsObject(Ref* object) const { return getIndexOfObject(object) != -1; }
    void appendObject(Ref* object);
    void appendObjectWithResize(Ref* object);
    void appendArray(const RefArray* plusArr);
    void appendArrayWithResize(const RefArray* plusArr);
    void insertObjectAtIndex(Ref* object, std::int64_t index);
    void swapObjectsAtIndexes(std::int64_t index1, std::int64_t index2);
    void removeObjectAtIndex(std::int64_t index, bool releaseObj = true);
    void fastRemoveObjectAtIndex(std::int64_t index);
    void fastRemoveObject(Ref* object);
    void removeObject(Ref* object, bool releaseObj = true);
    void removeArray(const RefArray* minusArr);
};

// The same growth scheme for pointer-sized values that are not retained. An
// insertion that would fill the last slot doubles the capacity first.
struct PtrArray {
    std::int64_t num;
    std::int64_t max;
    void** arr;

    static PtrArray* create(std::int64_t capacity);
    static void destroy(PtrArray*& array);
    void insertValueAtIndex(void* value, std::int64_t index);
    void removeValueAtIndex(std::int64_t index);
};

} // namespace ge
