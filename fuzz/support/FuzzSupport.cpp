/*
 * Prepares the process once for every fuzz target and gives each input small helpers for files and
 * waiting. start builds the application object and a scratch folder, which freshFolder then splits
 * into per-input folders, so start must run first: scratchRoot stays null until then. parts cuts
 * one input into the files it stands for, and writeFile and readFile move them on disk. runUntil
 * pumps the main thread's events until a condition holds, and fail prints where a check broke and
 * aborts; runUntil calls it on time-out too.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

QTemporaryDir* scratchRoot = nullptr;

// Non-fatal messages are dropped; a fatal one is still printed before the process aborts.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

void removeScratch() {
    delete scratchRoot;
    scratchRoot = nullptr;
}

} // namespace

void start() {
    // Static because QCoreApplication keeps a reference to argc and the argv array for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "velumo-fuzz";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("VELUMO_FUZZ_VERBOSE")) {
        qInstallMessageHandler(quietMessages);
    }
    QStandardPaths::setTestModeEnabled(true);
    new QCoreApplication(argc, argv); // lives as long as the process
    QCoreApplication::setOrganizationName(QStringLiteral("VelumoFuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("velumo-fuzz"));
    // A crash ends the process before the exit handler runs: scripts/fuzz names a folder of its own for the
    // run and removes it afterwards, whatever the end.
    const QString given = qEnvironmentVariable("VELUMO_FUZZ_SCRATCH");
    // The environment's folder wins, then /dev/shm when writable, else the system temporary
    // folder.
    const QString base = !given.isEmpty()                                     ? given
                         : QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                              : QDir::tempPath();
    // QTemporaryDir fills XXXXXX with random characters, so runs sharing a base get separate
    // folders.
    scratchRoot = new QTemporaryDir(base + QStringLiteral("/velumo-fuzz-XXXXXX"));
    if (!scratchRoot->isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder in %s\n", qPrintable(base));
        std::exit(1);
    }
    // At normal exit, deleting the QTemporaryDir removes the folder with its contents.
    std::atexit(removeScratch);
}

QList<QByteArray> parts(const std::uint8_t* data, std::size_t size, int count) {
    const QByteArray all =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // sizeof minus one leaves out the terminating null of kSeparator.
    const QByteArray separator = QByteArray::fromRawData(kSeparator, sizeof kSeparator - 1);
    QList<QByteArray> out;
    qsizetype from = 0;
    // Stops one short of count so the last part keeps the rest; with count 2, "a SEP b SEP c"
    // gives "a" and "b SEP c". A count of 1 or less yields the whole input, and the list is never
    // empty.
    while (out.size() + 1 < count) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0) {
            break;
        }
        // These constructors copy out of the raw-data view, so parts outlive the fuzzer's buffer.
        out.append(QByteArray(all.constData() + from, at - from));
        from = at + separator.size();
    }
    out.append(QByteArray(all.constData() + from, all.size() - from));
    return out;
}

QString freshFolder(const QString& name) {
    QDir folder(scratchRoot->filePath(name));
    // Clears whatever an earlier input left under the same name before recreating it empty.
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure just like a failed open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void runUntil(const std::function<bool()>& done, double seconds) {
    // Seconds are truncated to whole milliseconds; done is always asked once before the deadline
    // is checked.
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!done()) {
        if (deadline.hasExpired()) {
            fail("the awaited work finished", __FILE__, __LINE__, QStringLiteral("gave up waiting"));
        }
        // Runs events posted to the main thread, then yields so other threads progress before done
        // is asked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::yieldCurrentThread();
    }
}

void fail(const char* condition, const char* file, int line, const QString& detail) {
    // The detail gets its own prefixed line only when it is not empty.
    std::fprintf(stderr, "\n==fuzz== broken promise at %s:%d: %s%s%s\n", file, line, condition,
                 detail.isEmpty() ? "" : "\n==fuzz== ", qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
