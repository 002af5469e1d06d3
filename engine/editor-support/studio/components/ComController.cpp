/*
 * Makes the owner run its per-frame update once this component is attached, both when it is added
 * and when it enters.
 */
#include "engine/editor-support/studio/components/ComController.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"

namespace ge::studio {

const char* const ComController::ComponentName = "GEComController";

namespace {
const ObjectFactory::TypeEntry registration("ComController", &ComController::createInstance);
} // namespace

ComController::ComController()
{
    _name = ComponentName;
}

ComController* ComController::create()
{
    return initAndAutorelease(new (std::nothrow) ComController(), [](ComController* c) { return c->init(); });
}

Ref* ComController::createInstance()
{
    return create();
}

void ComController::onEnter()
{
    // A component without an owner has nothing to schedule.
    if (_owner)
        _owner->scheduleUpdate();
}

void ComController::onAdd()
{
    // Asked here too, so a component added to a node that has already entered still gets updates.
    if (_owner)
        _owner->scheduleUpdate();
}

} // namespace ge::studio
