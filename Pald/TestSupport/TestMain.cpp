// The main of the test programs: each runs in a home of its own.
#include "TestSupport/UserFolders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TestSupport::isolateUserFolders();
    return RUN_ALL_TESTS();
}
