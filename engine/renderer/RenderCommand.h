#pragma once
// The base of every render command, the render queue with its five lists,
// and group commands that stand for a nested queue.
#include "engine/foundation/Ref.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace ge {

class Mat4;

class RenderCommand {
public:
    enum class Type : std::int32_t {
        UNKNOWN_COMMAND = 0,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
        QUAD_RUN_COMMAND = 8, // the renderer's own: quads already in its quad store
    };
    // The visit flag of nodes drawn as 3D content.
    static constexpr std::uint32_t kRenderAs3DFlag = 8;

    virtual ~RenderCommand();

    // Inline for the 2D case every sprite takes.
    void init(float globalZOrder, const Mat4& modelViewTransform, std::uint32_t flags)
    {
        _globalOrder = globalZOrder;
        if (flags & kRenderAs3DFlag) {
            init3D(modelViewTransform);
        } else {
            _is3D = false;
            _depth = 0.0f;
        }
    }

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    float getDepth() const { return _depth; }

protected:
    RenderCommand() = default;

private:
    void init3D(const Mat4& modelViewTransform);

protected:
    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

class RenderQueue {
public:
    enum QueueGroup {
        GLOBALZ_NEG = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        GLOBALZ_ZERO = 3,
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    // The list of a 2D command of this global order.
    static QueueGroup group2D(float globalOrder)
    {
        return globalOrder < 0 ? GLOBALZ_NEG : globalOrder > 0 ? GLOBALZ_POS : GLOBALZ_ZERO;
    }
    // Inline: every sprite of every frame comes through here.
    void add(RenderCommand* command)
    {
        const QueueGroup group = group2D(command->getGlobalOrder());
        if (group == GLOBALZ_ZERO && command->is3D())
            _commands[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
        else
            _commands[group].push_back(command);
    }
    void sortByOrder();
    bool empty() const
    {
        return std::all_of(std::begin(_commands), std::end(_commands), [](const auto& list) { return list.empty(); });
    }
    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return _commands[group]; }
    void clear();
    void saveGLState();
    void restoreGLState();

private:
    std::vector<RenderCommand*> _commands[QUEUE_COUNT];
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    unsigned char _isDepthWrite = 0;
};

class GroupCommandManager : public Ref {
public:
    int getGroupID();
    void releaseGroupID(int groupID);

private:
    std::unordered_map<int, bool> _groupMapping;
    std::vector<int> _unusedIDs;
};

class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    ~GroupCommand() override;

    void init(float globalOrder);
    int getRenderQueueID() const { return _renderQueueID; }

private:
    int _renderQueueID = -1;
};

} // namespace ge
