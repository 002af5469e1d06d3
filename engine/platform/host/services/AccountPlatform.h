#pragma once

#include <string>

namespace ge {
namespace host {

// The game platform's account client of this host: a local account, logged
// in and out by log lines; the account id is kept for the session.
class AccountPlatform {
public:
    static AccountPlatform* getInstance();
    void init(const std::string& registrationId);
    void showLogin();
    void logout();
    void submitRoleData(const std::string& json);
    void showAccountCentre();
    bool handleOpenURL(const std::string& url);
    const std::string& accountId() const { return _accountId; }
    bool isInitialized() const { return _initialized; }

private:
    bool _initialized = false;
    std::string _accountId;
};

} // namespace host
} // namespace ge
