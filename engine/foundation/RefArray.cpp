/*
 * Keeps growable pointer arrays in malloc'd records, one kind that holds a reference on its
 * objects and one that stores bare values. Objects are retained as they enter a RefArray and
 * released as they leave, unless the caller asks to take the reference over. Indexes are not
 * checked, and the plain appends write straight to the next slot, so room has to be made first.
 * Records come from create() and go through destroy(), since no constructor or destructor runs.
 */
#include "engine/foundation/RefArray.h"

#include "engine/foundation/Ref.h"

#include <cstdlib>
#include <cstring>

namespace ge {

// A capacity asked for up front (scripts give any number) is refused beyond
// this, as an allocation that cannot be made would be; arrays grow past it as
// elements come.
constexpr std::int64_t kLargestCapacity = std::int64_t(1) << 24;

// Gives null for a negative capacity, one above the limit, or a failed allocation; if the slot
// block fails, the record is freed again.
RefArray* RefArray::create(std::int64_t capacity)
{
    if (capacity == 0)
        capacity = 7;
    if (capacity < 0 || capacity > kLargestCapacity)
        return nullptr;
    auto* a = static_cast<RefArray*>(std::malloc(sizeof(RefArray)));
    if (!a)
        return nullptr;
    a->num = 0;
    a->max = capacity;
    a->arr = static_cast<Ref**>(std::calloc(static_cast<std::size_t>(capacity), sizeof(Ref*)));
    if (!a->arr) {
        std::free(a);
        return nullptr;
    }
    return a;
}

void RefArray::destroy(RefArray*& array)
{
    if (!array)
        return;
    array->removeAllObjects();
    std::free(array->arr);
    std::free(array);
    array = nullptr;
}

void RefArray::removeAllObjects()
{
    // num drops before the release, so code that runs as the object goes no longer finds it in the
    // used range. The capacity is kept.
    while (num > 0) {
        Ref* object = arr[--num];
        if (object)
            object->release();
    }
}

// Growth that fails leaves the array as it was rather than losing its block.
static bool resize(RefArray* a, std::int64_t newMax)
{
    auto* grown = static_cast<Ref**>(std::realloc(a->arr, static_cast<std::size_t>(newMax) * sizeof(Ref*)));
    if (!grown)
        return false;
    a->arr = grown;
    a->max = newMax;
    return true;
}

void RefArray::doubleCapacity()
{
    resize(this, max * 2);
}

// Doubles until the extra slots fit: with max 7, num 6 and extra 3 the target is 9, so max becomes
// 14.
void RefArray::ensureExtraCapacity(std::int64_t extra)
{
    std::int64_t newMax = max;
    while (newMax < num + extra)
        newMax *= 2;
    if (newMax != max)
        resize(this, newMax);
}

// Never shrinks below one slot, because doubling a capacity of 0 would stay at 0 and
// ensureExtraCapacity() would loop for ever.
void RefArray::shrink()
{
    if (max > num && !(num == 0 && max == 1))
        resize(this, num == 0 ? 1 : num);
}

std::int64_t RefArray::getIndexOfObject(Ref* object) const
{
    for (std::int64_t i = 0; i < num; ++i)
        if (arr[i] == object)
            return i;
    return -1;
}

// The object must not be null, and num must be below max on entry.
void RefArray::appendObject(Ref* object)
{
    object->retain();
    arr[num++] = object;
}

void RefArray::appendObjectWithResize(Ref* object)
{
    ensureExtraCapacity(1);
    appendObject(object);
}

void RefArray::appendArray(const RefArray* plusArr)
{
    // The count first: an array appended to itself grows as it is read.
    const std::int64_t count = plusArr->num;
    for (std::int64_t i = 0; i < count; ++i)
        appendObject(plusArr->arr[i]);
}

void RefArray::appendArrayWithResize(const RefArray* plusArr)
{
    ensureExtraCapacity(plusArr->num);
    appendArray(plusArr);
}

// The index may run from 0 to num, where num appends. With num 3 and index 1, two pointers move
// up; the ranges overlap, hence memmove.
void RefArray::insertObjectAtIndex(Ref* object, std::int64_t index)
{
    ensureExtraCapacity(1);
    const std::int64_t remaining = num - index;
    if (remaining > 0)
        std::memmove(&arr[index + 1], &arr[index], sizeof(Ref*) * static_cast<std::size_t>(remaining));
    object->retain();
    arr[index] = object;
    ++num;
}

void RefArray::swapObjectsAtIndexes(std::int64_t index1, std::int64_t index2)
{
    Ref* object = arr[index1];
    arr[index1] = arr[index2];
    arr[index2] = object;
}

// With releaseObj false the array's reference is not dropped but passes to the caller, who must
// release it.
void RefArray::removeObjectAtIndex(std::int64_t index, bool releaseObj)
{
    if (releaseObj && arr[index])
        arr[index]->release();
    --num;
    const std::int64_t remaining = num - index;
    if (remaining > 0)
        std::memmove(&arr[index], &arr[index + 1], static_cast<std::size_t>(remaining) * sizeof(Ref*));
}

// Fills the gap with the last element instead of shifting, so the order changes: removing index 1
// from A, B, C, D leaves A, D, C.
void RefArray::fastRemoveObjectAtIndex(std::int64_t index)
{
    if (arr[index])
        arr[index]->release();
    const std::int64_t last = --num;
    arr[index] = arr[last];
}

void RefArray::fastRemoveObject(Ref* object)
{
    const std::int64_t index = getIndexOfObject(object);
    if (index != -1)
        fastRemoveObjectAtIndex(index);
}

void RefArray::removeObject(Ref* object, bool releaseObj)
{
    const std::int64_t index = getIndexOfObject(object);
    if (index != -1)
        removeObjectAtIndex(index, releaseObj);
}

// Takes out one occurrence per element of minusArr, so duplicates beyond that number stay.
void RefArray::removeArray(const RefArray* minusArr)
{
    for (std::int64_t i = 0; i < minusArr->num; ++i)
        removeObject(minusArr->arr[i]);
}

PtrArray* PtrArray::create(std::int64_t capacity)
{
    if (capacity == 0)
        capacity = 7;
    if (capacity < 0 || capacity > kLargestCapacity)
        return nullptr;
    auto* a = static_cast<PtrArray*>(std::malloc(sizeof(PtrArray)));
    if (!a)
        return nullptr;
    a->num = 0;
    a->max = capacity;
    // The slots start uninitialised, so only the first num of them may be read.
    a->arr = static_cast<void**>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
    if (!a->arr) {
        std::free(a);
        return nullptr;
    }
    return a;
}

void PtrArray::destroy(PtrArray*& array)
{
    if (!array)
        return;
    array->num = 0;
    std::free(array->arr);
    std::free(array);
    array = nullptr;
}

// Grows one slot early: with max 7 the seventh insertion finds num + 1 == 7 and doubles to 14. If
// that allocation fails, the value is not inserted and the array stays as it was.
void PtrArray::insertValueAtIndex(void* value, std::int64_t index)
{
    if (num + 1 == max) {
        auto* grown = static_cast<void**>(std::realloc(arr, static_cast<std::size_t>(max * 2) * sizeof(void*)));
        if (!grown)
            return;
        arr = grown;
        max *= 2;
    }
    const std::int64_t remaining = num - index;
    if (remaining > 0)
        std::memmove(&arr[index + 1], &arr[index], sizeof(void*) * static_cast<std::size_t>(remaining));
    arr[index] = value;
    ++num;
}

// The index must be below num, as num drops whatever the index.
void PtrArray::removeValueAtIndex(std::int64_t index)
{
    for (std::int64_t i = index; i < num - 1; ++i)
        arr[i] = arr[i + 1];
    --num;
}

} // namespace ge
