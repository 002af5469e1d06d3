#pragma once
// One vertex buffer and one chain of reusable triangle commands shared by
// every skeleton: each drawn attachment copies its posed vertices in and
// queues one command; both are reset after the frame is drawn.
#include "engine/renderer/RenderTypes.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstdint>
#include <vector>

namespace ge {
class EventListenerCustom;
class GLProgramState;
class Mat4;
class Renderer;
} // namespace ge

namespace skel {

class SkeletonBatch {
public:
    struct Command {
        Command();
        virtual ~Command();
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;

        ge::TrianglesCommand* trianglesCommand;
        ge::TrianglesCommand::Triangles* triangles;
        Command* next = nullptr;
    };

    // The shared batch, made on first use; it lives as long as the program.
    static SkeletonBatch* getInstance();

    explicit SkeletonBatch(int capacity);
    virtual ~SkeletonBatch();
    SkeletonBatch(const SkeletonBatch&) = delete;
    SkeletonBatch& operator=(const SkeletonBatch&) = delete;

    // `owner` (the node whose attachments give the indices) is held until the frame is drawn.
    void queueTriangles(ge::Renderer* renderer, ge::Ref* owner, float globalZOrder, std::uint32_t textureName,
                        ge::GLProgramState* programState, const ge::BlendFunc& blendFunc,
                        const ge::TrianglesCommand::Triangles& source, const ge::Mat4& transform, std::uint32_t flags);

    int getCapacity() const { return _capacity; }
    int getPosition() const { return _position; }
    const ge::V3F_C4B_T2F* getBuffer() const { return _buffer; }
    const Command* getFirstCommand() const { return _firstCommand; }

private:
    void listen();
    void reset();

    int _capacity;
    int _position = 0;
    ge::V3F_C4B_T2F* _buffer;
    Command* _firstCommand;
    Command* _command;
    // Buffers outgrown this frame: commands already queued still point into
    // them, so they live until the frame is drawn.
    std::vector<ge::V3F_C4B_T2F*> _retired;
    ge::EventListenerCustom* _afterDraw = nullptr;
    std::uint32_t _frame = 0; // the director's frame count at the last queue
};

} // namespace skel
