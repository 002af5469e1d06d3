/*
 * Gives each updater test a fresh temporary folder and a cleared update server, then puts back the
 * search paths, writable root and server before deleting that folder.
 */
#include "tests/engine/extensions/UpdateFixture.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"

namespace updatetest {

void UpdateTest::SetUp()
{
    // Events flow as they do once the game runs.
    ge::Director::getInstance()->getEventDispatcher()->setEnabled(true);
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array, not a
    // pointer to a literal.
    char dir[] = "/tmp/ge-update-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root = dir;
    site = root / "site";
    storage = root / "storage";
    // Only site is created here; storage is just a path, with no folder behind it yet.
    fs::create_directories(site);
    ge::network::Downloader::setWritableRoot(root.string());
    server().command("clear");
    server().command("root " + site.string());
    savedSearchPaths = ge::FileUtils::getInstance()->getSearchPaths();
}

void UpdateTest::TearDown()
{
    ge::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    ge::FileUtils::getInstance()->purgeCachedEntries();
    ge::network::Downloader::setWritableRoot("");
    server().command("clear");
    fs::remove_all(root);
}

} // namespace updatetest
