/*
 * Keeps counted objects alive in a std::vector by tying each slot to one retain(). Single adds
 * retain as they store, while whole-array copies take the pointers first and then call
 * retainAll(). Removals take the pointer out of the array before they call release(), because a
 * release may run a destructor that reaches back into the same container. Moves hand over the
 * slots together with their references, so no count changes. The non-const iterators expose the
 * raw slots: a pointer written through them is not counted.
 */
#pragma once

#include "engine/foundation/Ref.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace ge {

// An ordered array of counted pointers (T is a pointer to a Ref subclass).
// It holds one reference on every element: adding retains, removing releases.
// Null pointers are never stored.
template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(std::size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> list)
    {
        // Room for the whole list; null entries are skipped by pushBack, so size() may end up
        // smaller.
        _data.reserve(list.size());
        for (T object : list)
            pushBack(object);
    }
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    // The references travel with the slots. The source must end up empty, or its destructor would
    // release objects it no longer owns.
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other)
    {
        // Without this test, self-assignment would clear the very elements it is about to copy.
        if (this != &other) {
            clear();
            _data = other._data;
            retainAll();
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    void reserve(std::size_t capacity) { _data.reserve(capacity); }
    std::size_t capacity() const { return _data.capacity(); }
    std::size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    void shrinkToFit() { _data.shrink_to_fit(); }

    // Index of the first occurrence, -1 when absent.
    std::ptrdiff_t getIndex(T object) const
    {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : it - _data.begin();
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    bool contains(T object) const { return find(object) != _data.end(); }

    // Throws std::out_of_range on a bad index, whereas front() and back() require a non-empty
    // array.
    T at(std::size_t index) const { return _data.at(index); }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }

    void pushBack(T object)
    {
        if (!object)
            return;
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector& other)
    {
        // Copy first: appending a vector to itself must not read what it appends.
        std::vector<T> added(other._data);
        for (T object : added)
            pushBack(object);
    }
    // Inserts before index; an index equal to size() appends.
    void insert(std::size_t index, T object)
    {
        // Unlike at(), a bad index is ignored here without an exception, and so is a null object.
        if (!object || index > _data.size())
            return;
        _data.insert(_data.begin() + index, object);
        object->retain();
    }
    void replace(std::size_t index, T object)
    {
        if (!object || index >= _data.size())
            return;
        // Retain before release: if the slot already holds this object with a count of 1, the
        // opposite order would destroy it while it is still stored.
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }

    void popBack()
    {
        if (_data.empty())
            return;
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes the first occurrence, or every one when removeAll is true.
    void eraseObject(T object, bool removeAll = false)
    {
        if (removeAll) {
            auto newEnd = std::remove(_data.begin(), _data.end(), object);
            // For A, B, A with A removed, newEnd is at index 1 and removed is 2, so A is released
            // twice, once for each slot. The object lives at least until the last of these
            // releases.
            std::size_t removed = _data.end() - newEnd;
            _data.erase(newEnd, _data.end());
            for (std::size_t i = 0; i < removed; ++i)
                object->release();
            return;
        }
        auto it = std::find(_data.begin(), _data.end(), object);
        if (it != _data.end())
            erase(it);
    }
    iterator erase(iterator position)
    {
        // The pointer is read first because the erase overwrites or drops its slot. The position
        // must refer to an element, not to end().
        T object = *position;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    iterator erase(iterator first, iterator last)
    {
        // The range is copied out because its slots are gone by the time the releases run.
        std::vector<T> removed(first, last);
        iterator next = _data.erase(first, last);
        for (T object : removed)
            object->release();
        return next;
    }
    // Shifts the tail down.
    iterator erase(std::size_t index)
    {
        if (index >= _data.size())
            return _data.end();
        return erase(_data.begin() + index);
    }
    // The array is emptied before the releases so that destructors they run
    // see a consistent container.
    void clear()
    {
        std::vector<T> removed;
        removed.swap(_data);
        for (T object : removed)
            object->release();
    }

    // Both indices are checked by at(), which throws. The two references only trade places, so no
    // count changes.
    void swap(std::size_t index1, std::size_t index2) { std::swap(_data.at(index1), _data.at(index2)); }
    void reverse() { std::reverse(_data.begin(), _data.end()); }

    // Compares pointers in order, not the objects they point to.
    bool equals(const Vector& other) const { return _data == other._data; }

private:
    // Run only after a raw copy of _data. It needs no null test because the adding methods refuse
    // null.
    void retainAll()
    {
        for (T object : _data)
            object->retain();
    }

    std::vector<T> _data;
};

} // namespace ge
