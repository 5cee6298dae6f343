/*
 * Turns the command line into AppOptions and applies them. parse scans the arguments once, takes
 * out --config and --library, and keeps everything else in order. applyOptions then loads the
 * named settings, makes them current and points the documents folder at the library. Errors come
 * back as text and never end the process.
 */
#include "app/AppOptions.h"

#include "platform/DeploymentConfig.h"
#include "platform/Foundation.h"

namespace app {

AppOptions AppOptions::parse(const QStringList& arguments) {
    AppOptions o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Takes both NAME=VALUE and NAME VALUE, and the second form moves i past the value. For
        // example, [prog, --config, a.ini] gives configPath = a.ini with i = 2.
        const auto value = [&](const QString& name, QString& into) {
            if (a.startsWith(name + QLatin1Char('='))) {
                into = a.mid(name.size() + 1);
                return true;
            }
            if (a == name) {
                // A trailing option with no value records the error but still counts as consumed,
                // so it never ends up in rest.
                if (i + 1 >= arguments.size()) {
                    o.error = QStringLiteral("%1 needs a value").arg(name);
                } else {
                    into = arguments.at(++i);
                }
                return true;
            }
            return false;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (value(QStringLiteral("--config"), o.configPath) ||
                   value(QStringLiteral("--library"), o.libraryPath)) {
            continue;
        } else {
            // Everything else, including --tap, --screenshot, --gallery and their values, is left
            // in order for the caller to read.
            o.rest.append(a);
        }
    }
    return o;
}

QString AppOptions::usage(const QString& program) {
    return QStringLiteral("Usage: %1 [--config FILE] [--library DIR] [PHOTO]\n"
                          "  PHOTO           a picture file to start a creation with\n"
                          "  --config FILE   deployment settings file (default: $VELUMO_CONFIG, else %2)\n"
                          "  --library DIR   documents folder holding the art library (default: "
                          "$VELUMO_DOCUMENTS, else the user's documents folder)\n"
                          "  --screenshot FILE  write the window as PNG once it has settled, then quit\n"
                          "  --tap NAME,...  click the visible items of those names, 0.8 s apart (demos)\n"
                          "  --help          this text\n"
                          "Keys: Ctrl+N new creation, Ctrl+S save, Ctrl+Shift+S share, Esc back\n")
        .arg(program, platform::DeploymentConfig::defaultPath());
}

QString applyOptions(const AppOptions& options) {
    // A parse error is answered before any settings file is read.
    if (!options.error.isEmpty()) {
        return options.error;
    }
    const auto loaded = platform::DeploymentConfig::load(options.configPath);
    if (!loaded.config) {
        return loaded.error;
    }
    platform::DeploymentConfig::setCurrent(*loaded.config);
    if (!options.libraryPath.isEmpty()) {
        platform::setDocumentsDirectory(options.libraryPath);
    }
    return {};
}

} // namespace app
