// The two queues every part of the app speaks of: the main queue (the Qt GUI thread) and the global queue
// of default priority (Qt's global thread pool). Work posted to the main queue runs in a later turn of the
// event loop, never inside the caller's turn.
#pragma once

#include <functional>

namespace platform {

class DispatchQueue {
public:
    enum class Kind { Main, Global };
    explicit constexpr DispatchQueue(Kind kind)
        : m_kind(kind) {}

    // Runs `work` later on this queue. Safe to call from any thread.
    void async(std::function<void()> work) const;
    // Runs `work` on this queue after `milliseconds` (main queue: a single-shot timer on the GUI thread).
    void asyncAfter(int milliseconds, std::function<void()> work) const;

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

const DispatchQueue& mainQueue();
const DispatchQueue& globalQueue();

// True on the GUI thread (or when no application exists yet).
bool isMainThread();

} // namespace platform
