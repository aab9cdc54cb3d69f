// The tests run under one QApplication, on the offscreen platform unless
// QT_QPA_PLATFORM names another; listing them needs no display at all. Each
// runs in a home of its own.
#include "TestSupport/UserFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestSupport::isolateUserFolders();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
