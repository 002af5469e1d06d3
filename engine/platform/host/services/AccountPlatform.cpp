/*
 * Serves account calls from one process-wide object whose only lasting state is a flag and an
 * account id. Logging in sets a fixed id at once and logging out empties it, so an empty id means
 * nobody is logged in; no call checks that init() ran.
 */
#include "engine/platform/host/services/AccountPlatform.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"

namespace ge {
namespace host {

AccountPlatform* AccountPlatform::getInstance()
{
    static AccountPlatform platform;
    return &platform;
}

void AccountPlatform::init(const std::string& registrationId)
{
    _initialized = true;
    logVerbose("AccountPlatform: initialised%s", registrationId.empty() ? " without a push id" : "");
}

void AccountPlatform::showLogin()
{
    _accountId = "local-player";
    log("AccountPlatform: logged in as %s", _accountId.c_str());
}

void AccountPlatform::logout()
{
    _accountId.clear();
    log("AccountPlatform: logged out");
}

void AccountPlatform::submitRoleData(const std::string& json)
{
    log("AccountPlatform: role data of %zu bytes", json.size());
}

void AccountPlatform::showAccountCentre()
{
    log("AccountPlatform: account centre");
}

bool AccountPlatform::handleOpenURL(const std::string& url)
{
    // The result is true whatever the URL holds, so callers see it as handled.
    log("AccountPlatform: opened with %s", StringUtils::urlForLog(url).c_str());
    return true;
}

} // namespace host
} // namespace ge
