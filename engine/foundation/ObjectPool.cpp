#include "engine/foundation/ObjectPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GE_POOL_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GE_POOL_USES_HEAP 1
#endif
#endif

namespace ge::ObjectPool {

#ifdef GE_POOL_USES_HEAP

void* allocate(std::size_t size)
{
    return ::operator new(size, std::align_val_t(kAlignment));
}

void deallocate(void* memory, std::size_t) noexcept
{
    ::operator delete(memory, std::align_val_t(kAlignment));
}

void deallocate(void* memory) noexcept
{
    ::operator delete(memory, std::align_val_t(kAlignment));
}

bool usesBlocks() noexcept
{
    return false;
}

#else

namespace {

constexpr std::size_t kBlockSize = 2u << 20;
constexpr std::size_t kClassCount = kLargestPooled / kAlignment;

struct FreeObject {
    FreeObject* next;
};

constexpr std::size_t kLinesPerBlock = kBlockSize / kAlignment;

struct Pool {
    std::mutex mutex;
    FreeObject* freeLists[kClassCount] = {};
    char* cursor = nullptr; // the unused rest of the newest block
    char* end = nullptr;
    // The size class of each object carved, by block and line, for memory
    // given back without its size; the newest block's table at hand.
    std::unordered_map<std::uintptr_t, std::unique_ptr<std::uint8_t[]>> classes;
    std::uint8_t* cursorClasses = nullptr;
};

Pool& pool()
{
    // Never destroyed: objects may still be freed while statics go away.
    static Pool* instance = new Pool();
    return *instance;
}

std::size_t classOf(std::size_t size)
{
    return (size + kAlignment - 1) / kAlignment - 1;
}

std::uintptr_t blockOf(const void* memory)
{
    return reinterpret_cast<std::uintptr_t>(memory) & ~(kBlockSize - 1);
}

std::size_t lineOf(const void* memory)
{
    return (reinterpret_cast<std::uintptr_t>(memory) & (kBlockSize - 1)) / kAlignment;
}

// Carves an object of the class at the cursor (the lock held).
void* carve(Pool& p, std::size_t sizeClass)
{
    void* object = p.cursor;
    p.cursorClasses[lineOf(object)] = static_cast<std::uint8_t>(sizeClass);
    p.cursor += (sizeClass + 1) * kAlignment;
    return object;
}

void pushFree(Pool& p, void* memory, std::size_t sizeClass)
{
    auto* object = static_cast<FreeObject*>(memory);
    object->next = p.freeLists[sizeClass];
    p.freeLists[sizeClass] = object;
}

// A block aligned to its size, so one huge page can back it whole.
char* newBlock()
{
    void* raw = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kBlockSize - 1) & ~(kBlockSize - 1);
    const std::size_t head = start - rawStart;
    if (head)
        munmap(raw, head);
    munmap(reinterpret_cast<void*>(start + kBlockSize), kBlockSize - head); // head < kBlockSize
    auto* block = reinterpret_cast<char*>(start);
    madvise(block, kBlockSize, MADV_HUGEPAGE); // advice only: on small pages the block serves as well
    return block;
}

} // namespace

void* allocate(std::size_t size)
{
    if (size == 0 || size > kLargestPooled)
        return ::operator new(size, std::align_val_t(kAlignment));
    const std::size_t sizeClass = classOf(size);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (FreeObject* object = p.freeLists[sizeClass]) {
        p.freeLists[sizeClass] = object->next;
        return object;
    }
    const std::size_t bytes = (sizeClass + 1) * kAlignment;
    if (static_cast<std::size_t>(p.end - p.cursor) < bytes) {
        auto table = std::make_unique<std::uint8_t[]>(kLinesPerBlock);
        // The old block's unused tail serves a later object of the size it fits.
        const std::size_t tail = static_cast<std::size_t>(p.end - p.cursor);
        if (tail >= kAlignment)
            pushFree(p, carve(p, tail / kAlignment - 1), tail / kAlignment - 1);
        char* block = newBlock();
        p.cursorClasses = table.get();
        p.classes.emplace(reinterpret_cast<std::uintptr_t>(block), std::move(table));
        p.cursor = block;
        p.end = block + kBlockSize;
    }
    return carve(p, sizeClass);
}

void deallocate(void* memory, std::size_t size) noexcept
{
    if (!memory)
        return;
    if (size == 0 || size > kLargestPooled) {
        ::operator delete(memory, std::align_val_t(kAlignment));
        return;
    }
    const std::size_t sizeClass = classOf(size);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    pushFree(p, memory, sizeClass);
}

void deallocate(void* memory) noexcept
{
    if (!memory)
        return;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto found = p.classes.find(blockOf(memory));
        if (found != p.classes.end()) {
            pushFree(p, memory, found->second[lineOf(memory)]);
            return;
        }
    }
    // Not in a block: it came from the ordinary heap.
    ::operator delete(memory, std::align_val_t(kAlignment));
}

bool usesBlocks() noexcept
{
    return true;
}

#endif

} // namespace ge::ObjectPool
