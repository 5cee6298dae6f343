// The network path monitor: reports whether the device has a usable network path. Backed by
// QNetworkInformation (the "glib" backend, else the platform default); where no backend loads, or the
// backend cannot tell, it watches the machine's interfaces itself every two seconds.
// Updates are delivered on the queue given to start(), for every change and once soon after starting, one
// at a time and in the order they happened (on the global queue through a serial queue of its own).
#pragma once

#include "platform/SerialQueue.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

class DispatchQueue;

class PathMonitor : public QObject {
    Q_OBJECT
public:
    enum class Status { Satisfied, Unsatisfied, RequiresConnection };

    explicit PathMonitor(QObject* parent = nullptr);

    void setPathUpdateHandler(std::function<void(Status)> handler);
    // Starts watching (main thread). Once started it is never cancelled.
    void start(const DispatchQueue& queue);
    bool isStarted() const { return m_started; }
    // Where the status came from: "glib", "networkmanager", … or "interfaces".
    QString backendName() const { return m_backend; }

    // Delivers a status to the handler on the monitor's queue. The backends use it; tests use it to play
    // a path change.
    void deliver(Status status);

    // The status judged from the machine's interfaces: an interface that is up, running, not loopback and
    // holds an address.
    static Status interfaceStatus();

private:
    void poll();

    std::function<void(Status)> m_handler;
    const DispatchQueue* m_queue = nullptr;
    SerialQueue m_updates;
    QTimer m_poll;
    QString m_backend;
    bool m_started = false;
    bool m_hasLast = false;
    Status m_last = Status::Unsatisfied;
};

} // namespace platform
