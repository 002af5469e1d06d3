#pragma once

#include <cstdint>

namespace ge {

// An owned byte block from the system allocator (malloc/free), so a block
// can be adopted from or given to C code without copying.
class Data {
public:
    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Copies size bytes; a size of 0 or less (or a failed allocation) leaves
    // the buffer empty.
    void copy(const unsigned char* bytes, std::int64_t size);
    // Takes a malloc'd block as it is; call on an empty buffer.
    void adoptBuffer(unsigned char* bytes, std::int64_t size);
    // Gives the block away (the caller frees it with free) and empties the buffer.
    unsigned char* takeBuffer(std::int64_t* size = nullptr);
    void clear();

    bool isNull() const { return !_bytes || _size == 0; }
    unsigned char* getBytes() const { return _bytes; }
    std::int64_t getSize() const { return _size; }

private:
    unsigned char* _bytes = nullptr;
    std::int64_t _size = 0;
};

} // namespace ge
