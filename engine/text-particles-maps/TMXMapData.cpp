/*
 * Looks up a map's parsed data by name or gid: object groups are searched in list order and the
 * first match wins, while a missing property or gid gives a default-constructed Value.
 */
#include "engine/text-particles-maps/TMXMapData.h"

#include "engine/text-particles-maps/TMXXMLParser.h"

namespace ge {

TMXObjectGroup* TMXMapData::getObjectGroup(const std::string& groupName) const
{
    for (TMXObjectGroup* group : _objectGroups)
        if (group && group->getGroupName() == groupName)
            return group;
    return nullptr;
}

Value TMXMapData::getProperty(const std::string& propertyName) const
{
    auto it = _properties.find(propertyName);
    return it == _properties.end() ? Value() : it->second;
}

Value TMXMapData::getPropertiesForGID(int gid) const
{
    auto it = _tileProperties.find(gid);
    return it == _tileProperties.end() ? Value() : it->second;
}

} // namespace ge
