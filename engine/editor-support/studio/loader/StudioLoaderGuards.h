#pragma once
// The loader's bookkeeping around one build: builds in progress (a loader
// destroyed from a load callback goes when they are done) and the layout
// files being built (a layout that includes itself is refused).
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/Log.h"

#include <algorithm>

namespace ge {

// Counts the builds in progress, so that a loader destroyed from a load
// callback goes only when the outermost build has finished with it.
class StudioLoader::Build {
public:
    explicit Build(StudioLoader* loader) : _loader(loader) { ++_loader->_builds; }
    ~Build()
    {
        if (--_loader->_builds == 0 && _loader->_destroyPending) {
            delete _loader;
            studio::timeline::ActionTimelineCache::destroyInstance();
        }
    }
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;

    LoadBudget& budget() const { return *_budget; }

private:
    StudioLoader* _loader;
    // Joins the load this build runs in, or starts one.
    LoadBudget::Use _budget;
};

// A layout file on the stack of those being built; refused when it is there
// already (a layout that includes itself) or past the load's embedding limit.
class StudioLoader::OpenFile {
public:
    OpenFile(StudioLoader* loader, const std::string& fullPath) : _loader(loader)
    {
        std::vector<std::string>& open = _loader->_openFiles;
        if (std::find(open.begin(), open.end(), fullPath) != open.end()) {
            log("Layout %s includes itself; the inner copy is left out", fullPath.c_str());
            return;
        }
        if (!LoadBudget::currentOrOwn()->admitEmbedding(open.size() + 1, fullPath))
            return;
        open.push_back(fullPath);
        _accepted = true;
    }
    ~OpenFile()
    {
        if (_accepted)
            _loader->_openFiles.pop_back();
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    explicit operator bool() const { return _accepted; }

private:
    StudioLoader* _loader;
    bool _accepted = false;
};

} // namespace ge
