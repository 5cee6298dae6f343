// Tells the screens whether the device has a usable network path, so a failed generation can be reported as
// "No internet connection." rather than as an unknown error. It never blocks or refuses a request itself.
//
// isConnected is written by the path monitor's updates on the global queue and read on the main thread; it
// is a single atomic Boolean, false until the first update.
#pragma once

#include "platform/PathMonitor.h"

#include <atomic>
#include <memory>

namespace generation {

class NetworkOpera {
public:
    static NetworkOpera& shared();
    NetworkOpera();

    // Starts the monitor on the global queue and installs the update handler (once; main thread).
    void start();
    bool isConnected() const { return m_connected->load(std::memory_order_relaxed); }

    platform::PathMonitor& monitor() { return m_monitor; }

private:
    platform::PathMonitor m_monitor;
    // Shared with the update handler, which holds it weakly: an update after the instance is gone does
    // nothing.
    std::shared_ptr<std::atomic<bool>> m_connected = std::make_shared<std::atomic<bool>>(false);
};

} // namespace generation
