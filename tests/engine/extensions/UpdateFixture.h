#pragma once
// The updater tests' fixture: a temporary storage root the downloader may
// write to, the update server serving a folder the test fills, and the file
// search paths put back afterwards.
#include "tests/support/UpdateServer.h"

#include <gtest/gtest.h>

namespace updatetest {

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path root; // the downloader's writable root
    fs::path site; // what the server serves
    fs::path storage; // the updater's storage folder (below root)
    std::vector<std::string> savedSearchPaths;
};

} // namespace updatetest
