/*
 * Stores a layout node's custom property text and its action tag. The tag lives in a separate
 * reference-counted ActionTimelineData, which init creates and the destructor releases; the tag
 * accessors pass through to it.
 */
#include "engine/editor-support/studio/components/ComExtensionData.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"

namespace ge::studio {

namespace timeline {

ActionTimelineData* ActionTimelineData::create(int actionTag)
{
    return initAndAutorelease(new (std::nothrow) ActionTimelineData(),
                              [actionTag](ActionTimelineData* data) { return data->init(actionTag); });
}

bool ActionTimelineData::init(int actionTag)
{
    _actionTag = actionTag;
    return true;
}

} // namespace timeline

const char* const ComExtensionData::ComponentName = "ComExtensionData";

namespace {
const ObjectFactory::TypeEntry registration(ComExtensionData::ComponentName, &ComExtensionData::createInstance);
} // namespace

ComExtensionData::ComExtensionData()
{
    _name = ComponentName;
}

ComExtensionData* ComExtensionData::create()
{
    return initAndAutorelease(new (std::nothrow) ComExtensionData(), [](ComExtensionData* c) { return c->init(); });
}

Ref* ComExtensionData::createInstance()
{
    return create();
}

ComExtensionData::~ComExtensionData()
{
    if (_timelineData)
        _timelineData->release();
}

bool ComExtensionData::init()
{
    // A repeated init keeps the existing data, and with it the tag already set.
    if (_timelineData)
        return true;
    _timelineData = timeline::ActionTimelineData::create(0);
    if (!_timelineData)
        return false;
    // create returns an autoreleased object, so without this reference it would be freed while
    // _timelineData still points to it.
    _timelineData->retain();
    return true;
}

void ComExtensionData::setActionTag(int actionTag)
{
    // Needs a successful init first: _timelineData is null until then.
    _timelineData->setActionTag(actionTag);
}

int ComExtensionData::getActionTag() const
{
    return _timelineData->getActionTag();
}

} // namespace ge::studio
