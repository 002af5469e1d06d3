#include "engine/editor-support/studio/common/CsbBufferScope.h"

namespace ge::studio {

namespace {
// Layouts are built on the main thread only.
const CsbBufferScope* innermost = nullptr;
} // namespace

CsbBufferScope::CsbBufferScope(const std::uint8_t* data, std::size_t size) : _data(data), _size(size), _outer(innermost)
{
    innermost = this;
}

CsbBufferScope::~CsbBufferScope()
{
    innermost = _outer;
}

const CsbBufferScope* CsbBufferScope::current()
{
    return innermost;
}

} // namespace ge::studio
