/*
 * Collects the vertices of skeleton draws into one shared buffer and submits each draw to the
 * renderer as its own triangles command. queueTriangles copies the source vertices to the next
 * free place, fills the current command and moves on to the next in a linked list. reset rewinds
 * both the buffer and the list, so their memory is reused from frame to frame. It runs after a
 * draw event, or at the first queue call that sees a new frame number.
 */
#include "engine/editor-support/skeleton/SkeletonBatch.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/renderer/Renderer.h"

#include <algorithm>
#include <cstring>

namespace skel {

SkeletonBatch::Command::Command()
    : trianglesCommand(new ge::TrianglesCommand()), triangles(new ge::TrianglesCommand::Triangles())
{}

SkeletonBatch::Command::~Command()
{
    delete triangles;
    delete trianglesCommand;
}

SkeletonBatch* SkeletonBatch::getInstance()
{
    // The argument is the starting capacity in vertices; the buffer grows when one frame needs
    // more.
    static SkeletonBatch* instance = new SkeletonBatch(8192);
    // A reset director dropped every listener; listen to its successor.
    if (!instance->_afterDraw->isRegistered())
        instance->listen();
    return instance;
}

void SkeletonBatch::listen()
{
    if (_afterDraw)
        _afterDraw->release();
    _afterDraw = ge::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        ge::Director::EVENT_AFTER_DRAW, [this](ge::EventCustom*) { reset(); });
    // Kept: after a director reset it still says it is no longer registered.
    _afterDraw->retain();
}

SkeletonBatch::SkeletonBatch(int capacity)
    : _capacity(std::max(capacity, 1)),
      _buffer(new ge::V3F_C4B_T2F[static_cast<std::size_t>(_capacity)]()),
      _firstCommand(new Command()),
      _command(_firstCommand)
{
    listen();
}

SkeletonBatch::~SkeletonBatch()
{
    // Only our own listener: other batches and the director's users keep theirs.
    if (_afterDraw->isRegistered())
        ge::Director::getInstance()->getEventDispatcher()->removeEventListener(_afterDraw);
    _afterDraw->release();
    for (Command* command = _firstCommand; command;) {
        Command* next = command->next;
        delete command;
        command = next;
    }
    for (ge::V3F_C4B_T2F* buffer : _retired)
        delete[] buffer;
    delete[] _buffer;
}

void SkeletonBatch::reset()
{
    // Commands stay allocated for the next frame. Retired buffers can go only now, because
    // commands queued before the buffer grew may still have been reading them.
    _position = 0;
    _command = _firstCommand;
    for (ge::V3F_C4B_T2F* buffer : _retired)
        delete[] buffer;
    _retired.clear();
}

void SkeletonBatch::queueTriangles(ge::Renderer* renderer, ge::Ref* owner, float globalZOrder,
                                   std::uint32_t textureName, ge::GLProgramState* programState,
                                   const ge::BlendFunc& blendFunc, const ge::TrianglesCommand::Triangles& source,
                                   const ge::Mat4& transform, std::uint32_t flags)
{
    const int count = source.vertCount;
    if (count <= 0)
        return;
    // A frame was drawn since the last queue even when its after-draw event
    // was not delivered (the dispatcher is off during transitions and without
    // a view): start again, or the buffer would grow every frame.
    const std::uint32_t frame = ge::Director::getInstance()->getTotalFrames();
    if (frame != _frame) {
        reset();
        _frame = frame;
    }
    // Growth is by half, or to the exact need if that is larger. With 8192 vertices of room and
    // 8000 used, adding 500 gives 12288; adding 6000 needs 14000 and gets that.
    if (_capacity - _position < count) {
        const int grown = _capacity + _capacity / 2;
        const int capacity = std::max(grown, _position + count);
        auto* buffer = new ge::V3F_C4B_T2F[static_cast<std::size_t>(capacity)];
        std::memcpy(buffer, _buffer, sizeof(ge::V3F_C4B_T2F) * static_cast<std::size_t>(_position));
        // Commands queued earlier this frame still point into the old buffer, so their triangles
        // are moved to the same offsets in the new one. Summing the vertex counts in queue order
        // yields those offsets: after commands of 4 and 6 vertices, the third starts at 10.
        int walked = 0;
        for (Command* command = _firstCommand; command != _command && walked < _position; command = command->next) {
            command->triangles->verts = buffer + walked;
            walked += command->triangles->vertCount;
        }
        _retired.push_back(_buffer);
        _buffer = buffer;
        _capacity = capacity;
    }
    ge::V3F_C4B_T2F* vertices = _buffer + _position;
    // The vertices are copied because an attachment's block is rewritten at every draw. The
    // indices are only pointed to and must stay valid until the frame is drawn.
    std::memcpy(vertices, source.verts, sizeof(ge::V3F_C4B_T2F) * static_cast<std::size_t>(count));
    ge::TrianglesCommand::Triangles& triangles = *_command->triangles;
    triangles.verts = vertices;
    triangles.indices = source.indices;
    triangles.vertCount = count;
    triangles.indexCount = source.indexCount;
    _position += count;
    _command->trianglesCommand->init(globalZOrder, textureName, programState, blendFunc, triangles, transform, flags);
    renderer->addCommand(_command->trianglesCommand, owner);
    // One unused command is kept at the end of the list, so the current command is never null.
    if (!_command->next)
        _command->next = new Command();
    _command = _command->next;
}

} // namespace skel
