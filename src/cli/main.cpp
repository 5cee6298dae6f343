// velumo-cli: see Cli.h.
#include "cli/Cli.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <unistd.h>

int main(int argc, char** argv) {
    // Pictures are drawn with QPainter, which needs a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime =
            QDir::tempPath() + QStringLiteral("/velumo-runtime-") + QString::number(::getuid());
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    QGuiApplication application(argc, argv);
    // The rooms' progress lines are for developers; VELUMO_VERBOSE=1 shows them.
    if (qEnvironmentVariableIsEmpty("VELUMO_VERBOSE")) {
        QLoggingCategory::setFilterRules(QStringLiteral("velumo.*.info=false\nvelumo.*.debug=false"));
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Velumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));
    return cli::run(QCoreApplication::arguments(), stdout, stderr);
}
