/*
 * Moves a cursor through a block of memory and copies out elements, length-prefixed strings and
 * matrices. The block is not copied, so it must outlive the reader. All copying goes through read,
 * which checks the cursor and stops at the end; seek therefore accepts any offset.
 */
#include "engine/3d/BundleReader.h"

#include <cstring>

namespace ge {

void BundleReader::init(const char* buffer, std::int64_t length)
{
    _buffer = buffer;
    _length = length;
    _position = 0;
}

std::int64_t BundleReader::read(void* destination, std::int64_t elementSize, std::int64_t count)
{
    if (!_buffer || _position < 0 || _position >= _length || elementSize <= 0 || count <= 0)
        return 0;
    const std::int64_t left = _length - _position;
    // Dividing avoids the overflow that elementSize * count could cause. With 10 bytes left, 3
    // elements of 4 bytes do not fit: all 10 bytes are copied and the result is 2 + 1 = 3.
    if (count <= left / elementSize) {
        std::memcpy(destination, _buffer + _position, static_cast<std::size_t>(elementSize * count));
        _position += elementSize * count;
        return count;
    }
    // Whole elements first, then the bytes of a last partial one.
    const std::int64_t whole = left / elementSize;
    std::memcpy(destination, _buffer + _position, static_cast<std::size_t>(left));
    _position = _length;
    return whole + (left % elementSize ? 1 : 0);
}

std::string BundleReader::readString()
{
    std::uint32_t length = 0;
    // The length is checked against the bytes left before allocating; on failure the length field
    // stays consumed.
    if (!read(&length) || length == 0 || length > remaining())
        return std::string();
    std::string text(length, '\0');
    read(text.data(), 1, length);
    return text;
}

bool BundleReader::readMatrix(float* matrix)
{
    // A partial last float counts as read; require all 64 bytes.
    if (remaining() < 16 * sizeof(float)) {
        // Moving to the end makes later reads fail too.
        _position = _length;
        return false;
    }
    return read(matrix, sizeof(float), 16) == 16;
}

bool BundleReader::seek(std::int64_t offset, int origin)
{
    if (!_buffer)
        return false;
    switch (origin) {
    case 0: _position = offset; return true;
    case 1: _position += offset; return true;
    case 2: _position = _length + offset; return true;
    default: return false;
    }
}

} // namespace ge
