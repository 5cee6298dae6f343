// The document picker: opens the platform's file dialog over a window for pictures, several selectable, and
// reports the chosen files' URLs (none when cancelled). One picker shows one dialog; it deletes the dialog
// when it is answered. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>

#include <functional>

class QQmlEngine;

namespace platform {

class DocumentPicker : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QList<QUrl>& urls)>;

    explicit DocumentPicker(QObject* parent = nullptr);
    ~DocumentPicker() override;

    // Shows the dialog for image files in a window of its own, modal over `window`, starting in `folder` when
    // given. False (and nothing shown) when the dialog cannot be made — the message then says why.
    bool presentForImages(QQmlEngine* engine, QQuickWindow* window, const QUrl& folder, Handler handler,
                          QString* message = nullptr);
    bool isPresented() const { return m_dialog != nullptr; }
    // The dialog object (tests answer it).
    QObject* dialog() const { return m_dialog; }

    // The file-name filter of the picture types the app reads.
    static QStringList imageNameFilters();

private Q_SLOTS:
    void dialogAccepted();
    void dialogRejected();

private:
    void finish(const QList<QUrl>& urls);
    QPointer<QObject> m_dialog;
    QPointer<QQuickWindow> m_host; // the dialog's own window
    Handler m_handler;
};

} // namespace platform
