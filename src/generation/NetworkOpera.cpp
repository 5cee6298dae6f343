/*
 * Starts the path monitor once and feeds its status into the atomic flag that isConnected reads;
 * the handler holds the flag weakly, so an update arriving after the instance is gone is dropped.
 */
#include "generation/NetworkOpera.h"

#include "platform/Queues.h"

namespace generation {

NetworkOpera& NetworkOpera::shared() {
    static auto* opera = new NetworkOpera;
    return *opera;
}

NetworkOpera::NetworkOpera() = default;

void NetworkOpera::start() {
    if (m_monitor.isStarted()) {
        return;
    }
    m_monitor.start(platform::globalQueue());
    std::weak_ptr<std::atomic<bool>> weak = m_connected;
    m_monitor.setPathUpdateHandler([weak](platform::PathMonitor::Status status) {
        if (auto connected = weak.lock()) {
            connected->store(status == platform::PathMonitor::Status::Satisfied, std::memory_order_relaxed);
        }
    });
}

} // namespace generation
