// velumo-cli: the road of a creation, the catalogue, the library and face analysis on the command line,
// through the same classes the screens use. Each command runs on the main thread's event loop and ends by
// answering its exit code.
#pragma once

#include <QStringList>

#include <cstdio>

namespace cli {

enum Exit {
    Success = 0,
    Failure = 1,     // something of ours went wrong (a file that cannot be written, …)
    Usage = 2,       // the command line or its input is wrong: unknown theme, unreadable photo, bad config
    Refused = 3,     // the service refused the content (403)
    NoAnswer = 4,    // no usable answer from the service
    OtherStatus = 5, // the service answered another status
    Interrupted = 130,
};

// Runs the command line (arguments without the program name is arguments[0]). Writes to out and err.
int run(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace cli
