/*
 * Gives render commands their view depth, orders the queue's lists, and hands out nested queue ids
 * to group commands. A queue is filled, then sorted, then read list by list; only three of its
 * five lists are sorted. GL depth and culling state can be saved and later restored around
 * drawing, with the default state block kept in step. Group ids are recycled through the manager,
 * so queues are created only when no free id is left.
 */
#include "engine/renderer/RenderCommand.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"

#include <GLES2/gl2.h>
#include <algorithm>

namespace ge {

RenderCommand::~RenderCommand() = default;

void RenderCommand::init3D(const Mat4& transform)
{
    // Without a visiting camera the depth keeps its previous value.
    if (const Camera* camera = Camera::getVisitingCamera())
        _depth = camera->getDepthInView(transform);
    set3D(true);
}

// ---------------------------------------------------------------- RenderQueue

void RenderQueue::sortByOrder()
{
    auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    // Stable: commands of one global order keep their order of arrival.
    std::stable_sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), byOrder);
    std::stable_sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), byOrder);
    // Larger depths come first, so far transparent content is drawn before what blends over it.
    // Equal depths have no guaranteed order. OPAQUE_3D and GLOBALZ_ZERO stay in order of arrival.
    std::sort(_commands[TRANSPARENT_3D].begin(), _commands[TRANSPARENT_3D].end(),
              [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
}

void RenderQueue::clear()
{
    for (auto& list : _commands)
        list.clear();
}

void RenderQueue::saveGLState()
{
    _isDepthEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    _isCullEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    _isDepthWrite = mask;
}

void RenderQueue::restoreGLState()
{
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    if (_isCullEnabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    if (_isDepthEnabled)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(_isDepthWrite);
    // The raw GL calls above bypass the default block, so it is told the same values. If depth
    // writes were saved as on, for example, its bit is set and a later StateBlock::restore(0)
    // knows to switch them off.
    if (block) {
        block->setCullFace(_isCullEnabled);
        block->setDepthTest(_isDepthEnabled);
        block->setDepthWrite(_isDepthWrite != 0);
    }
}

// ---------------------------------------------------------------- groups

int GroupCommandManager::getGroupID()
{
    int id;
    if (!_unusedIDs.empty()) {
        id = _unusedIDs.back();
        _unusedIDs.pop_back();
    } else {
        id = Director::getInstance()->getRenderer()->createRenderQueue();
    }
    _groupMapping[id] = true;
    return id;
}

void GroupCommandManager::releaseGroupID(int groupID)
{
    // Release an id once per getGroupID: the free list does not check for duplicates, and an id
    // listed twice would be handed to two groups.
    _groupMapping[groupID] = false;
    _unusedIDs.push_back(groupID);
}

GroupCommand::GroupCommand()
{
    _type = Type::GROUP_COMMAND;
    _renderQueueID = Director::getInstance()->getRenderer()->getGroupCommandManager()->getGroupID();
}

GroupCommand::~GroupCommand()
{
    // A command may outlive the Director at shutdown, so its existence is tested before asking for
    // the renderer.
    if (Director::hasInstance())
        if (Renderer* renderer = Director::getInstance()->getRenderer())
            renderer->getGroupCommandManager()->releaseGroupID(_renderQueueID);
}

void GroupCommand::init(float globalOrder)
{
    _globalOrder = globalOrder;
    GroupCommandManager* manager = Director::getInstance()->getRenderer()->getGroupCommandManager();
    // The free list is last in, first out, so the next call returns the id just released: a group
    // holding id 3 pushes 3 and pops 3 again.
    manager->releaseGroupID(_renderQueueID);
    _renderQueueID = manager->getGroupID();
}

} // namespace ge
