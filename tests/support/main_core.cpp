// Test main for everything below the views: a core application gives the main queue its event loop.
#include "platform/runtime/session_bus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    platform::neverLaunchASessionBus();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
