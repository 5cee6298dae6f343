// What the console says while a piece of work runs, and an environment variable set for a scope: the tests of
// the parts that announce a fallback once on the console (the detector, the renderer, the interpreter).
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace testsupport {

// The messages Qt's logging receives while `work` runs (main thread; the handler is process-wide).
inline QStringList consoleDuring(const std::function<void()>& work) {
    static QStringList* lines = nullptr;
    QStringList captured;
    lines = &captured;
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (lines) {
                lines->append(text);
            }
        });
    work();
    qInstallMessageHandler(previous);
    lines = nullptr;
    return captured;
}

// Sets an environment variable for its lifetime and puts back what was there (or nothing).
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace testsupport
