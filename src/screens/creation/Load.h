// The progress screen: sends the art under work to the generation service while the loading effect plays
// over the photo, then hands the picture to the result screen, or shows what went wrong with "Try Again".
//
// Beyond the plain road it takes care that:
// - a failure while the directory names another host moves to that host and sends the request again, once;
//   a second failure is reported (the screen is never left waiting without a word);
// - a picture that cannot be written to the art's output file is reported ("Could not save the result"),
//   and the art does not go on to the result screen with a file that does not exist;
// - an answer that arrives after the user cancelled or left is ignored (no alert nobody sees).
//
// Main thread only.
#pragma once

#include "platform/ui/Screens.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace generation {
class AnimeProcessHandle;
}
namespace platform {
class View;
}
namespace ui {
class ResultAlert;
}

namespace screens {

class LoadImage2;

// What the progress screen talks to: the generation client and the connectivity monitor. The app uses the
// shared instances; a host with its own service configuration (a second deployment, the tests) sets its
// own before the screen appears.
struct GenerationServices {
    std::function<generation::AnimeProcessHandle&()> client;
    std::function<bool()> isConnected;
    static GenerationServices& current();
};

class Load : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")

public:
    static constexpr const char* layoutName = "Load";
    static constexpr const char* identifier = "load";
    // Seconds before the cancel button shows.
    static constexpr double CANCEL_DELAY = 5.0;

    static const QString refusedMessage;  // 403
    static const QString unknownMessage;  // any other failure while connected
    static const QString offlineMessage;  // any failure while not connected
    static const QString saveFailedTitle; // the picture could not be written

    explicit Load(QObject* parent = nullptr);
    ~Load() override;

    // The cancel button's action: back one screen, the request cancelled, the effect stopped.
    Q_INVOKABLE void cancelTapped();

    LoadImage2* loadImage() const;
    platform::View* cancelButton() const;
    // The alert on screen, if any.
    ui::ResultAlert* alert() const;
    // Requests sent by this screen (a "Try Again" or the retry on a new host each count).
    int requestsSent() const { return m_requests; }

Q_SIGNALS:
    void requestSent();
    void alertShown();

protected:
    // The picture is written and the art holds it: what the screen shows next. The plain screen reveals it
    // and goes on to the result screen.
    virtual void delivered(const QImage& picture, bool animated);
    // The named view of this screen's layout, or null.
    QQuickItem* layoutItem(const QString& name);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void appear(bool animated);
    void send(bool animated, bool retriedOnNewHost);
    void succeeded(const QImage& picture, bool animated);
    void failed(int status, bool animated, bool retriedOnNewHost);
    void showFailure(const QString& title, const QString& message, const QString& second, bool animated);
    void leaveToHome();
    void showResult();

    QPointer<platform::View> m_content;
    QPointer<LoadImage2> m_loadImage;
    QPointer<platform::View> m_cancel;
    QPointer<ui::ResultAlert> m_alert;
    // Each request gets a number; only the answer to the latest one, while the screen still waits for it,
    // is acted on.
    quint64 m_attempt = 0;
    bool m_waiting = false;
    bool m_appearedOnce = false;
    int m_requests = 0;
};

} // namespace screens
