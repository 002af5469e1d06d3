#pragma once
// A cursor over the bytes of a binary model file: little-endian reads that
// never go past the end, strings checked against what remains.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class BundleReader : public Ref {
public:
    BundleReader() = default;
    ~BundleReader() override = default;

    void init(const char* buffer, std::int64_t length);

    // Copies up to count elements; a last partial element is copied too and
    // counted. 0 when nothing remains.
    std::int64_t read(void* destination, std::int64_t elementSize, std::int64_t count);
    // Empty when the count cannot be read, is 0, or exceeds what remains
    // (the position then stays just after the count).
    std::string readString();
    bool readMatrix(float* matrix);
    // Origins 0 (start), 1 (current), 2 (end); the position is not bounded.
    bool seek(std::int64_t offset, int origin);

    // One whole value; a value cut by the end of the buffer is a failed read.
    template <class T>
    bool read(T* value)
    {
        if (remaining() < sizeof(T)) {
            _position = _length > _position ? _length : _position;
            return false;
        }
        return read(value, sizeof(T), 1) == 1;
    }
    // Reads count values into list; false, reading nothing, when fewer remain.
    template <class T>
    bool readArray(std::uint32_t count, std::vector<T>* list)
    {
        if (static_cast<std::uint64_t>(count) * sizeof(T) > remaining())
            return false;
        list->resize(count);
        return count == 0 || read(list->data(), sizeof(T), count) == count;
    }

    std::int64_t tell() const { return _position; }
    std::int64_t length() const { return _length; }
    std::uint64_t remaining() const
    {
        return _position < _length ? static_cast<std::uint64_t>(_length - _position) : 0;
    }
    bool eof() const { return _position >= _length; }

private:
    std::int64_t _position = 0;
    std::int64_t _length = 0;
    const char* _buffer = nullptr;
};

} // namespace ge
