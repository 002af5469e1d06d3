/*
 * Derives one network status from the host's interface list and tells a single observer when it
 * changes. refresh probes anew, while setStatus fixes the status by hand; from then on a probe
 * returns that value instead of reading the interfaces.
 */
#include "engine/platform/host/net/Reachability.h"

#include "engine/foundation/Log.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace ge {
namespace host {

Reachability* Reachability::reachabilityForInternetConnection()
{
    static Reachability monitor;
    monitor._status = monitor.probe();
    return &monitor;
}

Reachability::NetworkStatus Reachability::probe() const
{
    if (_forced)
        return _status;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return NotReachable;
    NetworkStatus status = NotReachable;
    // One interface that is up, is not loopback and has an address is enough. Its kind is not
    // examined, so a wired one gives ReachableViaWiFi too.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK) && entry->ifa_addr)
            status = ReachableViaWiFi;
    freeifaddrs(list);
    return status;
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const
{
    return _status;
}

void Reachability::startNotifier(Observer observer)
{
    _observer = std::move(observer);
    logVerbose("Reachability: notifier started, status %d", static_cast<int>(_status));
}

void Reachability::stopNotifier()
{
    _observer = nullptr;
}

void Reachability::refresh()
{
    const NetworkStatus status = probe();
    if (status == _status)
        return;
    _status = status;
    if (_observer) {
        // The copy keeps the running callback alive if it calls stopNotifier or startNotifier,
        // which replace _observer.
        const Observer observer = _observer;
        observer(this);
    }
}

void Reachability::setStatus(NetworkStatus status)
{
    _forced = true;
    if (status == _status)
        return;
    _status = status;
    if (_observer) {
        const Observer observer = _observer;
        observer(this);
    }
}

} // namespace host
} // namespace ge
