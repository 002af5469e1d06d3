#pragma once
// Memory for the many small objects a frame walks (nodes): 64-byte size
// classes carved from 2 MiB blocks that the kernel may back with huge pages.
// A frame over thousands of nodes then misses the TLB far less than with
// objects spread over ordinary pages, and every object starts on a cache
// line, so its members fall on lines its layout can plan for.
//
// Freed memory goes back to its class's free list for the next object of
// that size; blocks stay with the pool for the life of the process.
// Sanitizer builds use the ordinary heap so they still see every object.
#include <cstddef>

namespace ge::ObjectPool {

// Sizes above this come from the ordinary heap, aligned the same.
constexpr std::size_t kLargestPooled = 4096;
constexpr std::size_t kAlignment = 64;

void* allocate(std::size_t size);
// `size` must be the size given to allocate.
void deallocate(void* memory, std::size_t size) noexcept;
// For memory whose size the caller cannot tell: a placement new whose
// constructor threw. Slower, as the pool looks the size up.
void deallocate(void* memory) noexcept;
// False in sanitizer builds, where every object comes from the heap.
bool usesBlocks() noexcept;

} // namespace ge::ObjectPool
