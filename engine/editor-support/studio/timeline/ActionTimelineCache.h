#pragma once
// Builds the timeline animation of a studio layout file once per file name
// and hands out clones of it: ".csb" files through the layout schema, JSON
// files ("json", "ExportJson") through their "action" object.
#include "engine/foundation/Map.h"

#include <rapidjson/fwd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

namespace ge {
class Data;
}

namespace ge::studio::timeline {

class ActionTimeline;
class Frame;
class Timeline;

class ActionTimelineCache {
public:
    static ActionTimelineCache* getInstance();
    static void destroyInstance();

    void init() {}
    void purge();
    void removeAction(const std::string& fileName);

    // A clone of the file's animation, by suffix; null for another suffix or
    // a file that is not a layout.
    ActionTimeline* createAction(const std::string& fileName);

    ActionTimeline* createActionFromJson(const std::string& fileName);
    ActionTimeline* createActionFromContent(const std::string& fileName, const std::string& content);
    // The cached prototype (not a clone).
    ActionTimeline* loadAnimationActionWithFile(const std::string& fileName);
    ActionTimeline* loadAnimationActionWithContent(const std::string& fileName, const std::string& content);

    ActionTimeline* createActionWithFlatBuffersFile(const std::string& fileName);
    ActionTimeline* loadAnimationActionWithFlatBuffersFile(const std::string& fileName);
    ActionTimeline* createActionFromBuffer(const Data& data, const std::string& fileName);
    ActionTimeline* loadActionFromBuffer(const Data& data, const std::string& fileName);
    // The animation of an editor project file, converted on the spot; neither
    // cached nor cloned (the file may change between calls).
    ActionTimeline* createActionWithFlatBuffersForSimulator(const std::string& fileName);

private:
    ActionTimelineCache() = default;
    ~ActionTimelineCache();

    // The cached prototype, or one built by build and cached; null when
    // build gives none.
    ActionTimeline* cached(const std::string& fileName, const std::function<ActionTimeline*()>& build);
    ActionTimeline* buildActionFromBuffer(const unsigned char* bytes, std::size_t size, const std::string& fileName);
    Timeline* buildTimelineFromJson(const rapidjson::Value& json);

    // Frame makers of JSON timelines by frame type; none are registered, so
    // JSON timelines carry no frames.
    std::unordered_map<std::string, std::function<Frame*(const rapidjson::Value&)>> _funcs;
    Map<std::string, ActionTimeline*> _animationActions;
};

} // namespace ge::studio::timeline
