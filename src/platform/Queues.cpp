#include "platform/Queues.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
constexpr DispatchQueue kMain(DispatchQueue::Kind::Main);
constexpr DispatchQueue kGlobal(DispatchQueue::Kind::Global);
constexpr DispatchQueue kUtility(DispatchQueue::Kind::Utility);

// Threads of its own: a lowered thread never goes back to the global pool (a process without privileges
// cannot raise a thread's priority again), and threads the work starts (a detector's workers) inherit it.
QThreadPool& utilityPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives until the process ends, as the global pool does
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        // Work still running after the application object has gone would outlive the libraries it uses
        // (a face detection at the end of a run met XNNPACK and OpenCV already torn down and aborted the
        // process). As Qt does for the global pool: what has not started is dropped, what runs is awaited.
        qAddPostRoutine([] {
            utilityPool().clear();
            utilityPool().waitForDone();
        });
        return p;
    }();
    return *pool;
}

void lowerThisThread() {
#ifdef Q_OS_LINUX
    thread_local const bool lowered = [] {
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        // Relative to the process: a process already started lower keeps its utility work below it.
        const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        return ::setpriority(PRIO_PROCESS, tid, std::min(19, base + kUtilityNice)) == 0;
    }();
    Q_UNUSED(lowered);
#endif
}
} // namespace

const DispatchQueue& mainQueue() {
    return kMain;
}
const DispatchQueue& globalQueue() {
    return kGlobal;
}
const DispatchQueue& utilityQueue() {
    return kUtility;
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void DispatchQueue::async(std::function<void()> work) const {
    if (!work) {
        return;
    }
    if (m_kind == Kind::Global) {
        QThreadPool::globalInstance()->start(std::move(work));
        return;
    }
    if (m_kind == Kind::Utility) {
        utilityPool().start([work = std::move(work)] {
            lowerThisThread();
            work();
        });
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // no event loop will ever run it
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool DispatchQueue::waitForDone(int milliseconds) const {
    switch (m_kind) {
    case Kind::Global:
        return QThreadPool::globalInstance()->waitForDone(milliseconds);
    case Kind::Utility:
        return utilityPool().waitForDone(milliseconds);
    case Kind::Main:
        break;
    }
    return true;
}

void DispatchQueue::asyncAfter(int milliseconds, std::function<void()> work) const {
    if (!work) {
        return;
    }
    if (m_kind != Kind::Main) {
        // The timer lives on the main thread; only the work itself goes to the pool.
        mainQueue().async([milliseconds, queue = *this, work = std::move(work)]() mutable {
            QTimer::singleShot(milliseconds, QCoreApplication::instance(),
                               [queue, work = std::move(work)]() mutable { queue.async(std::move(work)); });
        });
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (isMainThread()) {
        QTimer::singleShot(milliseconds, app, std::move(work));
    } else {
        QMetaObject::invokeMethod(
            app,
            [milliseconds, app, work = std::move(work)]() mutable {
                QTimer::singleShot(milliseconds, app, std::move(work));
            },
            Qt::QueuedConnection);
    }
}

} // namespace platform
