/*
 * Logs push events and hands out a registration id that is read from the user defaults, or made
 * and stored there when none is found. The id does not depend on setup() having run.
 */
#include "engine/platform/host/services/PushClient.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/UserDefault.h"

#include <random>

namespace ge {
namespace host {

namespace {
// Changing this key orphans the stored id, and the next request makes a new one.
const char kRegistrationKey[] = "host.push.registration_id";
}

PushClient* PushClient::getInstance()
{
    static PushClient client;
    return &client;
}

void PushClient::setup(const std::string& appKey, const std::string& channel, bool production)
{
    _appKey = appKey;
    _channel = channel;
    // The key is a credential: it is not written to the log.
    logVerbose("PushClient: set up for channel %s (%s)", channel.c_str(), production ? "production" : "development");
}

void PushClient::registrationID(const std::function<void(int code, const std::string& id)>& completion)
{
    UserDefault* defaults = UserDefault::getInstance();
    std::string id = defaults->getStringForKey(kRegistrationKey, "");
    if (id.empty()) {
        std::random_device random;
        static const char digits[] = "0123456789abcdef";
        // Each draw adds one hex digit: 43 % 16 is 11, giving 'b'.
        for (int i = 0; i < 18; ++i)
            id += digits[random() % 16];
        defaults->setStringForKey(kRegistrationKey, id);
    }
    // The callback runs before this method returns; with an empty one, the id is still made and
    // stored.
    if (completion)
        completion(0, id);
}

void PushClient::setTags(const std::string& tags)
{
    log("PushClient: tags %s", tags.c_str());
}

void PushClient::registerDeviceToken(const std::string& token)
{
    log("PushClient: device token of %zu bytes", token.size());
}

void PushClient::handleRemoteNotification(const std::string& userInfo)
{
    log("PushClient: notification %s", userInfo.c_str());
}

} // namespace host
} // namespace ge
