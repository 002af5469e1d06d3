// The main of every test program: GoogleTest's, on the stepped frame clock.
#include <gtest/gtest.h>

#include "tests/support/FrameClock.h"

int main(int argc, char** argv)
{
    ge::test::installFrameClock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
