// A serial queue: work runs one item at a time, in the order it was queued, on Qt's global thread pool
// (never on a thread of its own while idle). What a dispatch serial queue gives: no two items overlap and
// none overtakes another, whichever threads queue them.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class SerialQueue {
public:
    SerialQueue();
    // Waits for the work already queued.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs `work` after everything queued before it. Any thread.
    void async(std::function<void()> work);
    // Blocks until everything queued so far has run. Never from inside an item of this queue.
    void waitUntilIdle();
    // True while an item is queued or running.
    bool busy() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
