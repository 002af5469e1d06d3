#pragma once
// The downloader's implementation on this host: transfers over one URL
// session, moved forward by a per-frame callback on the main thread, so every
// handler runs there and nothing is locked.
#include "engine/foundation/Retained.h"
#include "engine/network/Downloader.h"

#include <deque>
#include <memory>

namespace ge {
class Scheduler;
namespace host {
class UrlSession;
}
} // namespace ge

namespace ge {
namespace network {

class DownloaderHost : public IDownloaderImpl {
public:
    explicit DownloaderHost(const DownloaderHints& hints);
    // Cancels every transfer; a file task's partial download stays beside its
    // storage path (with the temporary suffix) for the next attempt to resume,
    // with the answer's validator beside it (suffix ".validator"). A partial
    // download without a validator is started again, never resumed: only a
    // server that confirms the resource is unchanged (If-Range) sends the rest.
    ~DownloaderHost() override;

    IDownloadTask* createPlatformTask(std::shared_ptr<const DownloadTask>& task) override;

    struct Record;

private:
    void update();
    // Schedules the update on the director's scheduler while transfers are
    // under way, unless it is there.
    void armUpdate();
    void start(Record& record);
    void complete(Record& record, int curlCode, const std::string& errorText);
    void startWaiting();

    DownloaderHints _hints;
    Retained<Scheduler> _scheduler; // the one the update was last scheduled on
    std::unique_ptr<host::UrlSession> _session;
    std::vector<std::unique_ptr<Record>> _running;
    std::deque<std::unique_ptr<Record>> _waiting;
    std::shared_ptr<bool> _alive;
};

} // namespace network
} // namespace ge
