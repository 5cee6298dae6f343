/*
 * Shows a QML FileDialog for image files in a window built here from inline QML, and reports the
 * chosen URLs through a single stored handler. presentForImages builds the host window and
 * connects its closing, the dialog's accepted and rejected signals and its destruction to this
 * picker, then shows it. Accepting, rejecting and closing the window all end in finish, which
 * clears the state, hides and deletes the window, and only then calls the handler. A non-null
 * m_dialog marks an open dialog and blocks a second presentation.
 */
#include "platform/documents/DocumentPicker.h"

#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

namespace platform {

DocumentPicker::DocumentPicker(QObject* parent)
    : QObject(parent) {}

// A dialog still open when the picker goes away is discarded without its handler being called.
DocumentPicker::~DocumentPicker() {
    if (m_host)
        m_host->deleteLater();
}

// One filter entry lists every format QImageReader reports, lower-cased and with duplicates
// removed, e.g. formats jpg and png give "Images (*.jpg *.png)".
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
    // A desktop file dialog wants room: it gets a window of its own over the app's (drawn inside the
    // phone-shaped window it was squeezed, its dates printed over its names).
    QQmlComponent component(engine);
    // The QML is given inline; the URL only serves as the component's base URL.
    component.setData("import QtQuick\nimport QtQuick.Dialogs\n"
                      "Window {\n"
                      "    id: host\n"
                      "    width: 640; height: 440\n"
                      "    minimumWidth: 640; minimumHeight: 440\n"
                      "    modality: Qt.ApplicationModal\n"
                      "    property alias dialog: picker\n"
                      "    FileDialog { id: picker; fileMode: FileDialog.OpenFiles; parentWindow: host }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/velumo/DocumentPicker.qml")));
    QObject* made = component.create();
    auto* host = qobject_cast<QQuickWindow*>(made);
    // The alias exposes the FileDialog; a failed create or a root that is not a window leaves
    // dialog null and takes the error path, deleting whatever was made.
    QObject* dialog = host ? host->property("dialog").value<QObject*>() : nullptr;
    if (!dialog) {
        delete made;
        if (message)
            *message = QStringLiteral("The file dialog is not available (%1).")
                           .arg(component.errorString().trimmed());
        return false;
    }
    // Reparented as a QObject so the picker owns it for deletion; the transient parent set next is
    // what places it over the app's window.
    static_cast<QObject*>(host)->setParent(this); // owned here, not a child window
    host->setTransientParent(window);
    host->setTitle(QStringLiteral("Choose a photo"));
    // Closing the window is cancelling.
    connect(host, &QQuickWindow::visibleChanged, this, [this, host] {
        // Runs on every visibility change. finish hides the window after clearing m_dialog, so
        // this check keeps that hide from entering finish a second time, and m_host == host
        // ignores a window that a later presentation has replaced.
        if (!host->isVisible() && m_dialog && m_host == host)
            finish({});
    });
    m_host = host;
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
    host->show();
    QMetaObject::invokeMethod(dialog, "open");
    return true;
}

void DocumentPicker::dialogAccepted() {
    // A dialog already gone yields an empty list, which reaches the handler the same way a cancel
    // does.
    const QVariant files = m_dialog ? m_dialog->property("selectedFiles") : QVariant();
    finish(files.value<QList<QUrl>>());
}

void DocumentPicker::dialogRejected() {
    finish({});
}

void DocumentPicker::finish(const QList<QUrl>& urls) {
    // The handler is taken out and m_dialog cleared before the handler is called, so the handler
    // can present a new dialog straight away.
    Handler handler = std::move(m_handler);
    m_handler = {};
    m_dialog = nullptr;
    if (QQuickWindow* host = m_host) {
        m_host = nullptr;
        // Hiding emits visibleChanged, but m_dialog is already null, so the slot connected above
        // does nothing.
        host->hide();
        host->deleteLater(); // the dialog goes with its window
    }
    if (handler)
        handler(urls);
}

} // namespace platform
