#include "platform/Queues.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

int niceOfThisThread() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

struct Seen {
    std::mutex lock;
    QList<int> nice;
    QList<bool> inGlobalPool;
    QList<bool> onMain;
    void record() {
        const std::lock_guard<std::mutex> hold(lock);
        nice << niceOfThisThread();
        inGlobalPool << QThreadPool::globalInstance()->contains(QThread::currentThread());
        onMain << platform::isMainThread();
    }
};

} // namespace

// Detection passes and request preparation give way to the threads that draw the window; the global queue's
// work (the loading effect's frames, pictures on their way to the screen) and the main thread keep theirs.
TEST(Queues, UtilityWorkRunsBelowTheOtherThreadsAndTheOthersStayWhereTheyWere) {
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    const int lowered = std::min(19, base + platform::kUtilityNice);
    Seen utility;
    Seen global;
    std::atomic<int> done{0};
    // More jobs than threads, so that reused threads are seen too; one arrives through the delayed path.
    const int jobs = 2 * std::max(1, QThread::idealThreadCount()) + 1;
    for (int i = 0; i < jobs; ++i) {
        platform::utilityQueue().async([&] {
            utility.record();
            ++done;
        });
    }
    platform::utilityQueue().asyncAfter(10, [&] {
        utility.record();
        ++done;
    });
    // After the utility pool lowered its threads, the global pool's are untouched.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == jobs + 1; }));
    platform::globalQueue().async([&] {
        global.record();
        ++done;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == jobs + 2; }));

    EXPECT_EQ(utility.nice, QList<int>(jobs + 1, lowered));
    EXPECT_EQ(utility.inGlobalPool, QList<bool>(jobs + 1, false));
    EXPECT_EQ(utility.onMain, QList<bool>(jobs + 1, false));
    EXPECT_EQ(global.nice, QList<int>{base});
    EXPECT_EQ(global.inGlobalPool, QList<bool>{true});
    EXPECT_EQ(niceOfThisThread(), base);
}
