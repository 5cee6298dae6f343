/*
 * Keeps the items in a shared State under one mutex. async appends an item and starts a
 * global-pool task only when none is draining, and that task runs items in order until the deque
 * is empty. The draining flag keeps items from overlapping, and idle is signalled when draining
 * ends so waitUntilIdle can return.
 */
#include "platform/SerialQueue.h"

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> items;
    bool draining = false; // a pool task is running the items

    // Runs items until none is left; only one of these runs at a time per queue.
    static void drain(const std::shared_ptr<State>& state) {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(state->mutex);
                if (state->items.empty()) {
                    // The flag is cleared under the same lock as the empty check, so a racing
                    // async either sees it set and leaves its item to this loop, or sees it clear
                    // and starts a new task.
                    state->draining = false;
                    state->idle.notify_all();
                    return;
                }
                work = std::move(state->items.front());
                state->items.pop_front();
            }
            // Work runs outside the lock, so an item may queue further items, which this same loop
            // then runs.
            work();
        }
    }
};

SerialQueue::SerialQueue()
    : m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    waitUntilIdle();
}

void SerialQueue::async(std::function<void()> work) {
    if (!work) {
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->items.push_back(std::move(work));
        if (m_state->draining) {
            return;
        }
        m_state->draining = true;
    }
    QThreadPool::globalInstance()->start([state = m_state] { State::drain(state); });
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return !m_state->draining && m_state->items.empty(); });
}

bool SerialQueue::busy() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->draining || !m_state->items.empty();
}

} // namespace platform
