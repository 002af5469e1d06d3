#pragma once
// Receives the events of one manifest updater and hands each to a callable.
// It does not keep the updater alive.
#include "engine/foundation/EventListener.h"

#include <functional>
#include <string>

namespace ge {
namespace extension {

class AssetsManagerEx;
class EventAssetsManagerEx;

class EventListenerAssetsManagerEx : public EventListenerCustom {
public:
    // Prefix of every listener id and every updater's event name.
    static const std::string LISTENER_ID;

    using Callback = std::function<void(EventAssetsManagerEx*)>;

    // Null when init fails.
    static EventListenerAssetsManagerEx* create(AssetsManagerEx* manager, const Callback& callback);
    bool init(AssetsManagerEx* manager, const Callback& callback);
    bool checkAvailable() override;
    EventListenerAssetsManagerEx* clone() override;

    // The event name of the updater at that address.
    static std::string eventNameFor(const AssetsManagerEx* manager);

private:
    Callback _onAssetsManagerExEvent;
    AssetsManagerEx* _assetsManagerEx = nullptr;
};

} // namespace extension
} // namespace ge
