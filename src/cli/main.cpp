// velumo-cli: see Cli.h.
#include "cli/Cli.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    // Pictures are drawn with QPainter, which needs a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));
    return cli::run(QCoreApplication::arguments(), stdout, stderr);
}
