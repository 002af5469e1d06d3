/*
 * Plays a page turn by drawing the two scenes through node grids, which the turning action can
 * bend. The grids are not children of the transition, so it retains them, passes enter and exit on
 * to them and visits them in draw itself. The action runs on the grid of the turning scene and
 * ends in finish(), which leads to the base class's hand-over.
 */
#include "engine/actions/TransitionPageTurn.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionGrid3D.h"
#include "engine/actions/ActionInstant.h"
#include "engine/foundation/Director.h"
#include "engine/scene/NodeGrid.h"

#include <new>

namespace ge {

TransitionPageTurn::TransitionPageTurn() : _inSceneProxy(NodeGrid::create()), _outSceneProxy(NodeGrid::create())
{
    _inSceneProxy->retain();
    _outSceneProxy->retain();
}

TransitionPageTurn::~TransitionPageTurn()
{
    _inSceneProxy->release();
    _outSceneProxy->release();
}

TransitionPageTurn* TransitionPageTurn::create(float duration, Scene* scene, bool backwards)
{
    auto* transition = new (std::nothrow) TransitionPageTurn();
    if (transition && transition->initWithDuration(duration, scene, backwards)) {
        transition->autorelease();
        return transition;
    }
    delete transition;
    return nullptr;
}

bool TransitionPageTurn::initWithDuration(float duration, Scene* scene, bool backwards)
{
    // Stored first: the scene order chosen during initialisation reads it.
    _back = backwards;
    return TransitionScene::initWithDuration(duration, scene);
}

// Going backwards, the same turn is played from its end to its start, so the page comes down
// instead of lifting off.
ActionInterval* TransitionPageTurn::actionWithSize(const Size& gridSize)
{
    ActionInterval* turn = PageTurn3D::create(_duration, gridSize);
    return _back ? ReverseTime::create(turn) : turn;
}

void TransitionPageTurn::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // Calls Scene::draw and not TransitionScene::draw, which would also draw both scenes directly,
    // without their grids.
    Scene::draw(renderer, transform, flags);
    NodeGrid* first = _isInSceneOnTop ? _outSceneProxy : _inSceneProxy;
    NodeGrid* second = _isInSceneOnTop ? _inSceneProxy : _outSceneProxy;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

void TransitionPageTurn::onEnter()
{
    TransitionScene::onEnter();
    _inSceneProxy->setTarget(_inScene);
    _outSceneProxy->setTarget(_outScene);
    _inSceneProxy->onEnter();
    _outSceneProxy->onEnter();

    const Size& size = Director::getInstance()->getWinSize();
    // The longer side gets 16 cells: a 960 by 640 window uses 16 by 12, while a tall or square one
    // uses 12 by 16.
    const Size gridSize = size.width > size.height ? Size(16, 12) : Size(12, 16);
    ActionInterval* turn = actionWithSize(gridSize);
    if (_back) {
        // Hidden until Show starts the sequence, so the page is not seen lying flat before the
        // reversed turn begins.
        _inSceneProxy->setVisible(false);
        _inSceneProxy->runAction(Sequence::create(Show::create(), turn, finishAction(), StopGrid::create(), nullptr));
    } else {
        _outSceneProxy->runAction(Sequence::create(turn, finishAction(), StopGrid::create(), nullptr));
    }
}

void TransitionPageTurn::onExit()
{
    // The grids drop their targets before the base class makes the scenes leave.
    _outSceneProxy->setTarget(nullptr);
    _inSceneProxy->setTarget(nullptr);
    _outSceneProxy->onExit();
    _inSceneProxy->onExit();
    TransitionScene::onExit();
}

} // namespace ge
