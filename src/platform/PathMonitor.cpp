/*
 * Decides reachability from QNetworkInformation's reachability signal, or, when no backend loads
 * or it reports Unknown, from a two-second poll of the interfaces. Both paths end in deliver,
 * which records the last status and hands it to the handler. Delivery goes through the start()
 * queue when that is the main queue, and through the monitor's own serial queue otherwise. The
 * recorded status lets poll report only changes and lets a handler set late hear the current
 * state.
 */
#include "platform/PathMonitor.h"

#include "platform/Queues.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace platform {

PathMonitor::PathMonitor(QObject* parent)
    : QObject(parent) {
    m_poll.setInterval(2000);
    connect(&m_poll, &QTimer::timeout, this, &PathMonitor::poll);
}

void PathMonitor::setPathUpdateHandler(std::function<void(Status)> handler) {
    m_handler = std::move(handler);
    // A handler installed after start() still hears the current path, as it would from a fresh monitor.
    if (m_started && m_hasLast) {
        deliver(m_last);
    }
}

void PathMonitor::start(const DispatchQueue& queue) {
    if (m_started) {
        return;
    }
    m_started = true;
    m_queue = &queue;
    // An already loaded backend is used first, then glib, then the platform default; if none gives
    // reachability, the interface poll below takes over.
    bool loaded = QNetworkInformation::instance() != nullptr ||
                  QNetworkInformation::loadBackendByName(QStringLiteral("glib")) ||
                  QNetworkInformation::loadDefaultBackend();
    auto* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (info != nullptr && info->supports(QNetworkInformation::Feature::Reachability) &&
        info->reachability() != QNetworkInformation::Reachability::Unknown) {
        m_backend = info->backendName();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    deliver(r == QNetworkInformation::Reachability::Online ? Status::Satisfied
                                                                           : Status::Unsatisfied);
                });
        // One delivery right away, so the handler hears the state before any change arrives.
        const auto r = info->reachability();
        deliver(r == QNetworkInformation::Reachability::Online ? Status::Satisfied : Status::Unsatisfied);
        return;
    }
    m_backend = QStringLiteral("interfaces");
    m_poll.start();
    poll();
}

void PathMonitor::poll() {
    const Status now = interfaceStatus();
    // The first poll always delivers; after that only a change does, so Satisfied followed by
    // Satisfied stays silent.
    if (!m_hasLast || now != m_last) {
        deliver(now);
    }
}

void PathMonitor::deliver(Status status) {
    m_hasLast = true;
    m_last = status;
    if (!m_handler) {
        return;
    }
    // The handler is copied into each job, so a later setPathUpdateHandler does not alter updates
    // already queued.
    auto handler = m_handler;
    if (m_queue != nullptr && m_queue->kind() == DispatchQueue::Kind::Main) {
        m_queue->async([handler, status] { handler(status); }); // the main queue keeps the order itself
        return;
    }
    // Off the main thread, but one update after the other: a later path never lands before an earlier one.
    m_updates.async([handler, status] { handler(status); });
}

PathMonitor::Status PathMonitor::interfaceStatus() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        // The first qualifying interface with any address is enough; this check answers only
        // Satisfied or Unsatisfied, never RequiresConnection.
        if (!i.addressEntries().isEmpty()) {
            return Status::Satisfied;
        }
    }
    return Status::Unsatisfied;
}

} // namespace platform
