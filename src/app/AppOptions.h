// Command-line options shared by the app and the command-line tool: where the deployment settings and the
// library live. Parsing never exits; the caller decides what an error means.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct AppOptions {
    QString configPath;  // --config FILE (else VELUMO_CONFIG, else the user's configuration folder)
    QString libraryPath; // --library DIR (else VELUMO_DOCUMENTS, else the user's documents folder)
    bool help = false;
    QStringList rest; // arguments not consumed here
    QString error;    // set when an option is malformed

    static AppOptions parse(const QStringList& arguments);
    static QString usage(const QString& program);
};

// Loads the deployment settings named by the options, makes them current and applies the library folder.
// Answers an error text that says how to fix the problem, or an empty text.
QString applyOptions(const AppOptions& options);

} // namespace app
