#include "generation/NetworkOpera.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::PathMonitor;

TEST(NetworkOpera, FalseUntilTheFirstUpdateThenFollowsThePath) {
    generation::NetworkOpera opera;
    EXPECT_FALSE(opera.isConnected());
    opera.start();
    // Whatever this machine has, the first update arrives soon after starting.
    const bool expected = opera.monitor().backendName() == QLatin1String("interfaces")
                              ? PathMonitor::interfaceStatus() == PathMonitor::Status::Satisfied
                              : true;
    if (expected) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return opera.isConnected(); }));
    }
    // Airplane mode, then back: each update replaces the value.
    opera.monitor().deliver(PathMonitor::Status::Unsatisfied);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !opera.isConnected(); }));
    opera.monitor().deliver(PathMonitor::Status::Satisfied);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opera.isConnected(); }));
    opera.monitor().deliver(PathMonitor::Status::RequiresConnection);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !opera.isConnected(); }));
}
