#pragma once

#include <functional>
#include <string>

namespace ge {
namespace host {

// The network-reachability monitor of this host: reachable when a network
// interface other than loopback is up. Observers hear of changes.
class Reachability {
public:
    enum NetworkStatus {
        NotReachable = 0,
        ReachableViaWiFi = 1,
        ReachableViaWWAN = 2
    };
    using Observer = std::function<void(Reachability*)>;

    static Reachability* reachabilityForInternetConnection();
    NetworkStatus currentReachabilityStatus() const;
    void startNotifier(Observer observer);
    void stopNotifier();
    // Re-reads the interfaces and tells the observer when the status changed.
    void refresh();
    // A status given by hand (tests, a host without interfaces to watch).
    void setStatus(NetworkStatus status);

private:
    NetworkStatus probe() const;

    NetworkStatus _status = NotReachable;
    bool _forced = false;
    Observer _observer;
};

} // namespace host
} // namespace ge
