#pragma once
// Ends a test program with a failure when anything took memory outside any
// load, or a load was let take past its limit (LoadBudget::audit). One test
// file of each program that loads things includes it.
#include "engine/foundation/LoadBudget.h"

#include <gtest/gtest.h>

namespace ge {
namespace test {

class LoadAudit : public ::testing::Environment {
public:
    void TearDown() override
    {
        const LoadBudget::Audit audit = LoadBudget::audit();
        EXPECT_EQ(audit.outside, 0u) << "taken outside any load, first: " << audit.first;
        EXPECT_EQ(audit.excess, 0u) << "given back beyond what a load took, first: " << audit.first;
    }
};

inline ::testing::Environment* const kLoadAudit = ::testing::AddGlobalTestEnvironment(new LoadAudit);

} // namespace test
} // namespace ge
