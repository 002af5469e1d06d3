/*
 * Wraps an unordered_map of raw pointers so that each stored value carries one reference of the
 * map's own. Values enter through insert or a whole-table copy, which retain, and leave through
 * erase or clear, which release; a move hands the references over without touching the counts.
 * Lookups return the bare pointer without retaining it, so a caller that keeps a value past its
 * removal must retain it.
 */
#pragma once

#include "engine/foundation/Ref.h"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ge {

// A hash map from keys to counted pointers (V is a pointer to a Ref
// subclass). It holds one reference on every value. Iteration order is the
// hash map's own.
template <class K, class V>
class Map {
public:
    using iterator = typename std::unordered_map<K, V>::iterator;
    using const_iterator = typename std::unordered_map<K, V>::const_iterator;

    Map() { _data.max_load_factor(1.0f); }
    explicit Map(std::size_t capacity) : Map() { _data.reserve(capacity); }
    Map(const Map& other) : _data(other._data) { retainAll(); }
    // The references travel with the table, so nothing is retained. The source is emptied
    // explicitly because its destructor would otherwise release whatever a moved-from table still
    // held.
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Map() { clear(); }

    Map& operator=(const Map& other)
    {
        if (this != &other) {
            clear();
            _data = other._data;
            retainAll();
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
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

    void reserve(std::size_t capacity) { _data.reserve(capacity); }
    std::size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    std::vector<K> keys() const
    {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data)
            result.push_back(entry.first);
        return result;
    }
    std::vector<K> keys(V object) const
    {
        std::vector<K> result;
        for (const auto& entry : _data)
            if (entry.second == object)
                result.push_back(entry.first);
        return result;
    }

    // The value under key, or null.
    V at(const K& key) const
    {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }
    bool contains(const K& key) const { return _data.find(key) != _data.end(); }

    // Retains first, so re-inserting the stored object under its own key is safe.
    void insert(const K& key, V object)
    {
        // A null is ignored, not stored: an entry already under the key stays as it is.
        if (!object)
            return;
        object->retain();
        // emplace leaves an existing entry alone, so the old one has to go first.
        erase(key);
        _data.emplace(key, object);
    }
    // Number of entries removed (0 or 1).
    std::size_t erase(const K& key)
    {
        auto it = _data.find(key);
        if (it == _data.end())
            return 0;
        erase(it);
        return 1;
    }
    iterator erase(const_iterator position)
    {
        // The entry leaves the table before the release, because the release may destroy the
        // object and run code that looks into this map. The position must not be end().
        V object = position->second;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    void clear()
    {
        // Swapping the table out first means a destructor started by a release finds this map
        // empty and cannot disturb the loop. Reserved capacity goes with the old table.
        std::unordered_map<K, V> removed;
        removed.swap(_data);
        _data.max_load_factor(1.0f);
        for (auto& entry : removed)
            entry.second->release();
    }

private:
    void retainAll()
    {
        for (auto& entry : _data)
            entry.second->retain();
    }

    // Iterators expose these pointers directly: assigning to an entry's second bypasses the
    // counting.
    std::unordered_map<K, V> _data;
};

} // namespace ge
