// The queues every part of the app speaks of: the main queue (the Qt GUI thread), the global queue of default
// priority (Qt's global thread pool), and the utility queue for long work nobody watches frame by frame
// (detection passes, request preparation) on threads of lower scheduling priority, so that it takes the
// cores only when the main thread, the render thread and the frames they wait for leave them. Work posted to
// the main queue runs in a later turn of the event loop, never inside the caller's turn.
#pragma once

#include <functional>

namespace platform {

class DispatchQueue {
public:
    enum class Kind { Main, Global, Utility };
    explicit constexpr DispatchQueue(Kind kind)
        : m_kind(kind) {}

    // Runs `work` later on this queue. Safe to call from any thread.
    void async(std::function<void()> work) const;
    // Runs `work` on this queue after `milliseconds` (main queue: a single-shot timer on the GUI thread).
    void asyncAfter(int milliseconds, std::function<void()> work) const;

    // Global and utility queues: waits until no work of this queue runs or waits (at most `milliseconds`;
    // negative: without limit) and says whether it got there. The main queue has nothing to wait for here.
    bool waitForDone(int milliseconds = -1) const;

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

const DispatchQueue& mainQueue();
const DispatchQueue& globalQueue();
const DispatchQueue& utilityQueue();

// How much less the utility queue's threads count than the others when the scheduler divides the cores (a
// nice value: 10 gives a thread about a tenth of the share of one at 0 when both want to run).
constexpr int kUtilityNice = 10;

// True on the GUI thread (or when no application exists yet).
bool isMainThread();

} // namespace platform
