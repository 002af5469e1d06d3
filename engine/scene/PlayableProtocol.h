#pragma once

namespace ge {

// Something a timeline can start and stop: a node, an action or a component.
class PlayableProtocol {
public:
    virtual ~PlayableProtocol() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace ge
