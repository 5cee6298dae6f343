// What every fuzz target shares: a Qt application object for the code that needs one (queues, picture
// plug-ins), a scratch folder on a memory file system, an input cut into the files it stands for, and the
// check that turns a broken promise of the code under test into a finding.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fuzz {

// Between the parts of one input ("\n--8<--\n"): an input that stands for several files names them in a
// fixed order, and an input without it is the first file alone.
inline constexpr char kSeparator[] = "\n--8<--\n";

// The application object, Qt's test mode for standard paths (the user's own settings and documents stay out
// of reach), and quiet Qt messages (VELUMO_FUZZ_VERBOSE=1 shows them). Call from LLVMFuzzerInitialize.
void start();

// The input's parts: at most `count`, the last one taking the rest of the input, separators and all.
QList<QByteArray> parts(const std::uint8_t* data, std::size_t size, int count);

// A fresh, empty folder `name` inside this process's scratch folder (on /dev/shm when there is one).
QString freshFolder(const QString& name);

// Writes the whole file, creating its folder; false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Runs the main thread's events until `done` answers true; a finding when it has not after `seconds`.
void runUntil(const std::function<bool()>& done, double seconds = 30);

// Reports a broken promise of the code under test and aborts, which libFuzzer records as a finding.
[[noreturn]] void fail(const char* condition, const char* file, int line, const QString& detail = {});

} // namespace fuzz

#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::fuzz::fail(#condition, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__);                         \
        }                                                                                                    \
    } while (false)
