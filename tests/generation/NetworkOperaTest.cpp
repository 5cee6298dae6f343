/*
 * Checks that NetworkOpera's connection flag follows the path updates its PathMonitor delivers,
 * and that PathMonitor runs its update handler off the main thread, one call at a time, in
 * delivery order. The first test starts the opera, waits for the real first update when its value
 * can be predicted, then injects statuses through monitor().deliver and waits for isConnected to
 * follow each one. The second test installs a handler that busy-waits and counts how many calls
 * are inside it at once, sends 300 statuses, and compares what arrived with what was sent.
 */
#include "generation/NetworkOpera.h"
#include "platform/Queues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using platform::PathMonitor;

TEST(NetworkOpera, FalseUntilTheFirstUpdateThenFollowsThePath) {
    generation::NetworkOpera opera;
    EXPECT_FALSE(opera.isConnected());
    opera.start();
    // Whatever this machine has, the first update arrives soon after starting.
    const bool expected = opera.monitor().backendName() == QLatin1String("interfaces")
                              ? PathMonitor::interfaceStatus() == PathMonitor::Status::Satisfied
                              : true;
    // With the "interfaces" backend the expected first value is read from the interface status
    // directly; any other backend is expected to report connected. The test only waits when the
    // expectation is true, because a false value cannot be told apart from no update having
    // arrived yet.
    if (expected) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return opera.isConnected(); }));
    }
    // Airplane mode, then back: each update replaces the value.
    opera.monitor().deliver(PathMonitor::Status::Unsatisfied);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !opera.isConnected(); }));
    opera.monitor().deliver(PathMonitor::Status::Satisfied);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opera.isConnected(); }));
    // RequiresConnection must count as not connected, the same as Unsatisfied; only Satisfied sets
    // the flag.
    opera.monitor().deliver(PathMonitor::Status::RequiresConnection);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !opera.isConnected(); }));
}

TEST(PathMonitor, UpdatesOffTheMainThreadArriveOneAtATimeInOrder) {
    PathMonitor monitor;
    std::mutex mutex;
    std::vector<PathMonitor::Status> seen;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    monitor.setPathUpdateHandler([&](PathMonitor::Status status) {
        EXPECT_FALSE(platform::isMainThread());
        // fetch_add returns the count before this entry, so any nonzero value means another
        // handler call is still running.
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        // Long enough for a second update to start meanwhile if it could.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        // The busy-wait keeps this call in progress for about 200 microseconds without giving up
        // the thread.
        while (std::chrono::steady_clock::now() < until) {
        }
        {
            std::lock_guard lock(mutex);
            seen.push_back(status);
        }
        inside.fetch_sub(1);
    });
    std::vector<PathMonitor::Status> sent;
    // Consecutive statuses always differ, so any reordering or loss shows up when seen is compared
    // with sent.
    const PathMonitor::Status cycle[] = {PathMonitor::Status::Satisfied, PathMonitor::Status::Unsatisfied,
                                         PathMonitor::Status::RequiresConnection};
    // For i = 0, 1, 2, 3, i % 3 picks Satisfied, Unsatisfied, RequiresConnection, then Satisfied
    // again: 300 deliveries, 100 of each.
    for (int i = 0; i < 300; ++i) {
        sent.push_back(cycle[i % 3]);
        monitor.deliver(sent.back());
    }
    // seen is filled on the handler's thread under the mutex, so its size is read under the same
    // lock.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return seen.size() == sent.size();
    }));
    EXPECT_FALSE(overlapped.load());
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, sent);
}
