#pragma once
// The bytes of the layout being built. The node tree holds each entry's
// option table untyped; a reader verifies it as its own table type against
// these bytes before it reads a field, so a crafted file cannot send it past
// the buffer.
#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>

namespace ge::studio {

class CsbBufferScope {
public:
    // Scopes nest (an embedded layout is read while its host is built); the
    // innermost one holds.
    CsbBufferScope(const std::uint8_t* data, std::size_t size);
    ~CsbBufferScope();
    CsbBufferScope(const CsbBufferScope&) = delete;
    CsbBufferScope& operator=(const CsbBufferScope&) = delete;

    static const CsbBufferScope* current();
    const std::uint8_t* data() const { return _data; }
    std::size_t size() const { return _size; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    const CsbBufferScope* _outer;
};

// Nesting a table may have below an option table, and the tables it may
// reach: far above what the converter writes.
constexpr unsigned kMaxOptionDepth = 16;
constexpr unsigned kMaxOptionTables = 4096;

// The table as T when it verifies as one inside the current layout's bytes;
// null otherwise (no layout being read, a table outside it, a bad table).
template <class T>
const T* verifiedOptions(const flatbuffers::Table* table)
{
    const CsbBufferScope* scope = CsbBufferScope::current();
    if (!table || !scope)
        return nullptr;
    const auto* at = reinterpret_cast<const std::uint8_t*>(table);
    if (at < scope->data() || at >= scope->data() + scope->size())
        return nullptr;
    flatbuffers::Verifier verifier(scope->data(), scope->size(), kMaxOptionDepth, kMaxOptionTables);
    const auto* typed = reinterpret_cast<const T*>(table);
    return typed->Verify(verifier) ? typed : nullptr;
}

} // namespace ge::studio
