#include "platform/documents/DocumentPicker.h"

#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

namespace platform {

DocumentPicker::DocumentPicker(QObject* parent)
    : QObject(parent) {}

DocumentPicker::~DocumentPicker() {
    if (m_dialog)
        m_dialog->deleteLater();
}

QStringList DocumentPicker::imageNameFilters() {
    QStringList patterns;
    const auto formats = QImageReader::supportedImageFormats();
    for (const QByteArray& f : formats)
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(f).toLower());
    patterns.removeDuplicates();
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

bool DocumentPicker::presentForImages(QQmlEngine* engine, QQuickWindow* window, const QUrl& folder,
                                      Handler handler, QString* message) {
    if (m_dialog) {
        if (message)
            *message = QStringLiteral("A file dialog is already open.");
        return false;
    }
    if (!engine || !window) {
        if (message)
            *message = QStringLiteral("There is no window to show the file dialog in.");
        return false;
    }
    QQmlComponent component(engine);
    component.setData(
        "import QtQuick\nimport QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFiles }\n",
        QUrl(QStringLiteral("qrc:/velumo/DocumentPicker.qml")));
    QObject* dialog = component.create();
    if (!dialog) {
        if (message)
            *message = QStringLiteral("The file dialog is not available (%1).")
                           .arg(component.errorString().trimmed());
        return false;
    }
    dialog->setParent(this);
    dialog->setProperty("parentWindow", QVariant::fromValue(window));
    dialog->setProperty("title", QStringLiteral("Choose a photo"));
    dialog->setProperty("nameFilters", imageNameFilters());
    if (folder.isValid())
        dialog->setProperty("currentFolder", folder);
    m_dialog = dialog;
    m_handler = std::move(handler);
    QObject::connect(dialog, &QObject::destroyed, this, [this] { m_dialog = nullptr; });
    // The dialog's signals are declared by QML's type system, so they are reached by name.
    connect(dialog, SIGNAL(accepted()), this, SLOT(dialogAccepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(dialogRejected()));
    QMetaObject::invokeMethod(dialog, "open");
    return true;
}

void DocumentPicker::dialogAccepted() {
    const QVariant files = m_dialog ? m_dialog->property("selectedFiles") : QVariant();
    finish(files.value<QList<QUrl>>());
}

void DocumentPicker::dialogRejected() {
    finish({});
}

void DocumentPicker::finish(const QList<QUrl>& urls) {
    Handler handler = std::move(m_handler);
    m_handler = {};
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    if (handler)
        handler(urls);
}

} // namespace platform
