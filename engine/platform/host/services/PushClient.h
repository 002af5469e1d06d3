#pragma once

#include <functional>
#include <string>

namespace ge {
namespace host {

// The push-notification client of this host: nothing is pushed here; the
// set-up is logged and the registration id is made once and kept in the
// user-defaults store.
class PushClient {
public:
    static PushClient* getInstance();
    void setup(const std::string& appKey, const std::string& channel, bool production);
    // Calls back with 0 and the kept id (made on first use).
    void registrationID(const std::function<void(int code, const std::string& id)>& completion);
    void setTags(const std::string& tags);
    void registerDeviceToken(const std::string& token);
    void handleRemoteNotification(const std::string& userInfo);
    const std::string& appKey() const { return _appKey; }

private:
    std::string _appKey;
    std::string _channel;
};

} // namespace host
} // namespace ge
