/*
 * Manages one malloc'd block with a single owner: copying duplicates the bytes, moving hands over
 * the pointer and empties the source. Both assignments and the destructor end in clear(), which
 * frees the block.
 */
#include "engine/foundation/Data.h"

#include <cstdlib>
#include <cstring>

namespace ge {

Data::Data(const Data& other)
{
    // copy() calls clear(), which is harmless here because the member initialisers have already
    // set _bytes to null.
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data()
{
    clear();
}

Data& Data::operator=(const Data& other)
{
    if (this != &other)
        copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    // A self-move would free the block it is about to keep.
    if (this == &other)
        return *this;
    clear();
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
    return *this;
}

void Data::copy(const unsigned char* bytes, std::int64_t size)
{
    // The bytes may lie inside the current block: copy them before it goes.
    unsigned char* block = nullptr;
    if (size > 0 && bytes) {
        block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
        if (block)
            std::memcpy(block, bytes, static_cast<std::size_t>(size));
    }
    // Runs for null input, a size of 0 or less and a failed malloc too, so the old contents go
    // even when nothing replaces them.
    clear();
    if (!block)
        return;
    _bytes = block;
    _size = size;
}

void Data::adoptBuffer(unsigned char* bytes, std::int64_t size)
{
    _bytes = bytes;
    _size = size;
}

unsigned char* Data::takeBuffer(std::int64_t* size)
{
    unsigned char* bytes = _bytes;
    if (size)
        *size = _size;
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

void Data::clear()
{
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace ge
