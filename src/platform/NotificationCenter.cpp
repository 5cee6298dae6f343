/*
 * Keeps observers per notification name as a list of entries, each with a token from a rising
 * counter, a weak pointer to its owner, an ownerless flag and its handler. An owner's destruction
 * removes its entries through a direct connection. post runs a name's handlers on the main thread,
 * moving itself there first when called from elsewhere. Observers added with a null owner stay
 * until removed by token.
 */
#include "platform/NotificationCenter.h"

#include "platform/Queues.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // lives for the whole process
    return *center;
}

int NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler) {
    const int token = m_nextToken++;
    // A null owner is flagged ownerless, so its null QPointer is not mistaken for a destroyed
    // owner in post and observerCount.
    m_observers[name].append(Entry{token, QPointer<QObject>(owner), owner == nullptr, std::move(handler)});
    if (owner != nullptr) {
        // The direct connection removes the entry as soon as destroyed is emitted, in the
        // destroying thread, rather than in a later event-loop turn.
        connect(
            owner, &QObject::destroyed, this, [this, token] { removeObserver(token); }, Qt::DirectConnection);
    }
    return token;
}

void NotificationCenter::removeObserver(int token) {
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        it->removeIf([token](const Entry& e) { return e.token == token; });
    }
}

void NotificationCenter::removeObservers(QObject* owner) {
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        // Ownerless entries are skipped, so removeObservers(nullptr) leaves them in place.
        it->removeIf([owner](const Entry& e) { return !e.ownerless && e.owner == owner; });
    }
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
    if (!isMainThread()) {
        // The name and payload are copied into the job; on the main thread the repost takes the
        // normal path below.
        mainQueue().async([this, name, object] { post(name, object); });
        return;
    }
    const auto found = m_observers.constFind(name);
    if (found == m_observers.constEnd()) {
        return;
    }
    // A copy, because an observer may add or remove observers while it runs.
    const QList<Entry> entries = *found;
    const Notification note{name, object};
    for (const Entry& entry : entries) {
        // An owner already destroyed but whose entry is not yet removed is passed over.
        if (!entry.ownerless && entry.owner.isNull()) {
            continue;
        }
        // Skip observers removed by an earlier observer of this same post.
        const auto& current = m_observers.value(name);
        const bool stillThere = std::any_of(current.begin(), current.end(),
                                            [&](const Entry& e) { return e.token == entry.token; });
        if (stillThere && entry.handler) {
            entry.handler(note);
        }
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    int count = 0;
    for (const Entry& e : m_observers.value(name)) {
        if (e.ownerless || !e.owner.isNull()) {
            ++count;
        }
    }
    return count;
}

} // namespace platform
