// The bus layer answers through Qt's event loop, so the tests run with an
// application object of their own, in a home of their own.
#include "TestSupport/UserFolders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TestSupport::isolateUserFolders();
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
