#include "platform/Queues.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace platform {

namespace {
constexpr DispatchQueue kMain(DispatchQueue::Kind::Main);
constexpr DispatchQueue kGlobal(DispatchQueue::Kind::Global);
} // namespace

const DispatchQueue& mainQueue() {
    return kMain;
}
const DispatchQueue& globalQueue() {
    return kGlobal;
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
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // no event loop will ever run it
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void DispatchQueue::asyncAfter(int milliseconds, std::function<void()> work) const {
    if (!work) {
        return;
    }
    if (m_kind == Kind::Global) {
        // The timer lives on the main thread; only the work itself goes to the pool.
        mainQueue().async([milliseconds, work = std::move(work)]() mutable {
            QTimer::singleShot(milliseconds, QCoreApplication::instance(),
                               [work = std::move(work)]() mutable { globalQueue().async(std::move(work)); });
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
