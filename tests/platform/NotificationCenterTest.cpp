/*
 * Checks NotificationCenter delivery. Observers added under a name run synchronously inside post,
 * in the order they were added, and receive the posted object. An observer goes away when its
 * owning QObject is destroyed. One removed by another observer during a post is skipped in that
 * same post, and a post made on a pool thread reaches observers on the main thread.
 */
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, ObserversRunSynchronouslyInOrderWithPayload) {
    NotificationCenter center;
    QObject owner;
    QStringList seen;
    center.addObserver(&owner, "a.b", [&](const Notification& n) { seen << "first:" + n.object.toString(); });
    center.addObserver(&owner, "a.b", [&](const Notification&) { seen << "second"; });
    center.addObserver(&owner, "other", [&](const Notification&) { seen << "wrong"; });
    center.post("a.b", QStringLiteral("x"));
    EXPECT_EQ(seen, (QStringList{"first:x", "second"}));
}

TEST(NotificationCenter, ObserverIsRemovedWhenItsOwnerDies) {
    NotificationCenter center;
    int calls = 0;
    {
        QObject owner;
        center.addObserver(&owner, "n", [&](const Notification&) { ++calls; });
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("n"), 0);
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    QObject owner;
    int second = 0;
    int token2 = 0;
    // addObserver answers a token for removeObserver. token2 is captured by reference, so the
    // first observer sees the value assigned on the next line.
    center.addObserver(&owner, "n", [&](const Notification&) { center.removeObserver(token2); });
    token2 = center.addObserver(&owner, "n", [&](const Notification&) { ++second; });
    center.post("n");
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, PostFromAPoolThreadIsDeliveredOnTheMainThread) {
    NotificationCenter center;
    QObject owner;
    bool onMain = false;
    bool called = false;
    center.addObserver(&owner, "n", [&](const Notification&) {
        called = true;
        onMain = platform::isMainThread();
    });
    platform::globalQueue().async([&center] { center.post("n"); });
    // Delivery from a pool thread is not immediate, so the test waits for the observer to have run
    // before checking where it ran.
    ASSERT_TRUE(testsupport::waitUntil([&] { return called; }));
    EXPECT_TRUE(onMain);
}
