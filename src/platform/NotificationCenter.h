// The named-notification centre. Notifications are posted on the main thread; observers run synchronously,
// in the poster's turn, in the order they were added. An observer belongs to an owner QObject and is removed
// when that owner is destroyed, so a dead screen is never called.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

struct Notification {
    QString name;
    QVariant object; // optional payload, null when the poster sends none
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Adds an observer of `name` owned by `owner`; answers a token for removeObserver.
    int addObserver(QObject* owner, const QString& name, Handler handler);
    void removeObserver(int token);
    // Removes every observer that `owner` added.
    void removeObservers(QObject* owner);

    // Must be called on the main thread; a post from another thread is moved to the main queue.
    void post(const QString& name, const QVariant& object = {});

    int observerCount(const QString& name) const;

private:
    struct Entry {
        int token;
        QPointer<QObject> owner;
        bool ownerless;
        Handler handler;
    };
    QHash<QString, QList<Entry>> m_observers;
    int m_nextToken = 1;
};

} // namespace platform
