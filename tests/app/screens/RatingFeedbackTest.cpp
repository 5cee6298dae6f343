/*
 * Drives the rating popup, the feedback composer and the share-app menu from a bare root screen.
 * The desktop's https handler and the mail handler are redirected to URL sinks, so the collected
 * URLs can be checked. Each RatingStage sets a deployment config with a support address and a
 * store page, and clears the stored didRate flag, so every test and every table row starts as
 * never asked. Taps click a named QML item at its centre and then settle, after which the tests
 * check the stored flag, the screen on top and the URLs collected.
 */
#include "UiStage.h"
#include "app/screens/AppScreens.h"
#include "app/screens/FeedbackComposer.h"
#include "app/screens/RatingViewController.h"
#include "app/screens/UX.h"
#include "platform/DeploymentConfig.h"
#include "platform/Mail.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screens.h"
#include "platform/ui/View.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

// Links the app screens' static QML module so that the popup and composer QML types resolve.
Q_IMPORT_QML_PLUGIN(Velumo_App_ScreensPlugin)

using app::FeedbackComposer;
using app::RatingViewController;
using app::UX;
using platform::ViewController;

namespace {

// Receives the addresses the app hands to the desktop (mailto: and the store page).
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Holds every URL passed to `open()`, in order of arrival; the tests check its count and its
    // first entry.
    QList<QUrl> urls;
public Q_SLOTS:
    // Declared as a slot so that QDesktopServices and the mail helper can call it by name through
    // the meta-object system.
    void open(const QUrl& url) { urls.append(url); }
};

// A screen to present from: the window's root.
class Base : public ViewController {
protected:
    // A plain view is enough, because Base only serves as the root to present from and as the
    // parent of menus and alerts.
    QQuickItem* loadView() override { return new platform::View(); }
};

// Collects every message logged while the handler is installed; the rating test searches it for
// its "should ask" lines.
QStringList g_console;
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_console.append(message);
}

struct RatingStage {
    uitest::Stage stage;
    platform::WindowHost& host = *new platform::WindowHost(stage.window.get(), stage.window.get());
    Base* base = new Base();
    UrlSink store;
    UrlSink mail;

    RatingStage() {
        app::registerAppScreens();
        host.setRootViewController(base);
        // This config sets the support address and the store page that the later assertions
        // compare against.
        platform::DeploymentConfig config;
        config.supportMailAddress = QStringLiteral("help@velumo.test");
        config.storePageURL = QUrl(QStringLiteral("https://store.velumo.test/app"));
        platform::DeploymentConfig::setCurrent(config);
        // https URLs opened through QDesktopServices go to `store.open` instead of a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &store, "open");
        // With no handler and a probe program that does not exist, the mail path finds no mail
        // client unless a test installs one.
        platform::Mail::shared().setHandler(nullptr, nullptr);
        platform::Mail::shared().probeProgram = QStringLiteral("/nonexistent/xdg-mime");
        // Removing the flag makes each stage start as never rated.
        platform::UserDefaults::standard().removeValue(QLatin1String(UX::didRateKey));
    }
    // Restores the URL handler and clears the root before deleting `base`, so the host is not left
    // holding a deleted screen.
    ~RatingStage() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        platform::Mail::shared().setHandler(nullptr, nullptr);
        host.setRootViewController(nullptr);
        delete base;
    }
    template <typename T> T* top() {
        stage.settle();
        return qobject_cast<T*>(host.topViewController());
    }
    // Checks that the named item exists and is visible before clicking its centre in scene
    // coordinates, so a hidden button fails the test instead of missing the click.
    void tap(ViewController* screen, const char* name) {
        auto* item = uitest::Stage::findItem(screen->view(), QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        stage.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        stage.settle();
    }
    bool didRate() const {
        return platform::UserDefaults::standard().boolForKey(QLatin1String(UX::didRateKey));
    }
};

} // namespace

TEST(Rating, AsksOnceAndSaysSoOnTheConsole) {
    RatingStage s;
    g_console.clear();
    const auto previous = qInstallMessageHandler(captureConsole);
    // The first request shows the popup; once didRate is set, the second request presents nothing
    // and logs false.
    UX::shared().askForReview(s.base);
    auto* popup = s.top<RatingViewController>();
    s.host.topViewController()->dismiss(false);
    s.stage.settle();
    platform::UserDefaults::standard().setBool(QLatin1String(UX::didRateKey), true);
    UX::shared().askForReview(s.base);
    s.stage.settle();
    // The previous handler is restored before any ASSERT, because a failing ASSERT returns early
    // and would leave the capture installed.
    qInstallMessageHandler(previous);

    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(s.host.topViewController(), s.base) << "answered once: never asked again";
    EXPECT_TRUE(g_console.contains(QStringLiteral("should ask for review: true")))
        << g_console.join('\n').toStdString();
    EXPECT_TRUE(g_console.contains(QStringLiteral("should ask for review: false")));
}

// Each answer leads to its step's texts and buttons; every way out but leaving the app stores "didRate".
TEST(Rating, StepsTextsAndAnswers) {
    // `face` selects the step, `button` is the answer given there, and `reviewRequested` says
    // whether the store page must be opened.
    struct Case {
        const char* face;
        int step;
        const char* button;
        bool reviewRequested;
    };
    const Case cases[] = {
        {"happyButton", 2, "rateButton", true},
        {"happyButton", 2, "notNowButton", false},
        {"sadButton", 1, "closeButton", false},
        {"normalButton", 1, "closeButton", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " then " + c.button);
        // A fresh stage for each row resets didRate and the URL sinks.
        RatingStage s;
        UX::shared().askForReview(s.base);
        auto* popup = s.top<RatingViewController>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->question(), QStringLiteral("Please rate your experience"));
        EXPECT_EQ(popup->subtitle(), QStringLiteral("Thank you!"));
        auto* card = uitest::Stage::findItem(popup->view(), QStringLiteral("popupView"));
        EXPECT_DOUBLE_EQ(card->opacity(), 1.0);

        s.tap(popup, c.face);
        // For example, "happyButton" leads to step 2, whose question "Thanks!" and subtitle
        // "Please rate this app." come from the tables checked at the end.
        EXPECT_EQ(popup->step(), c.step);
        EXPECT_EQ(popup->question(), RatingViewController::questions()[c.step]);
        EXPECT_EQ(popup->subtitle(), RatingViewController::subs()[c.step]);
        // The row of faces is hidden once a face has been chosen.
        EXPECT_FALSE(uitest::Stage::findItem(popup->view(), QStringLiteral("buttons1"))->isVisible());
        EXPECT_FALSE(s.didRate()) << "choosing a face is not an answer yet";

        s.tap(popup, c.button);
        EXPECT_TRUE(s.didRate());
        EXPECT_EQ(s.host.topViewController(), s.base);
        // Only "rateButton" opens the store page; the other answers still set didRate but hand out
        // no URL.
        EXPECT_EQ(s.store.urls.size(), c.reviewRequested ? 1 : 0);
        if (c.reviewRequested) {
            EXPECT_EQ(s.store.urls.first(), QUrl(QStringLiteral("https://store.velumo.test/app")));
        }
    }
    // Before any answer the card's close button is the way out, and it counts as one.
    {
        RatingStage s;
        UX::shared().askForReview(s.base);
        auto* popup = s.top<RatingViewController>();
        ASSERT_NE(popup, nullptr);
        // Closing the card before choosing a face still counts as an answer and sets didRate.
        s.tap(popup, "popupClose");
        EXPECT_TRUE(s.didRate());
        EXPECT_EQ(s.host.topViewController(), s.base);
        EXPECT_TRUE(s.store.urls.isEmpty());
    }
    // The tables are indexed by step: 0 is the first question, 1 follows the sad or normal face,
    // and 2 follows the happy face.
    EXPECT_EQ(RatingViewController::questions(),
              (QStringList{"Please rate your experience", "Is there any problem?", "Thanks!"}));
    EXPECT_EQ(RatingViewController::subs(),
              (QStringList{"Thank you!", "We value your feedback.", "Please rate this app."}));
}

TEST(Feedback, GoesToTheMailHandlerWithTheSubjectAndOnlyTheSupportAddress) {
    RatingStage s;
    // With a mail handler installed, the email button hands a mailto URL to that handler and
    // presents no in-app composer.
    platform::Mail::shared().setHandler(&s.mail, "open");
    UX::shared().askForReview(s.base);
    auto* popup = s.top<RatingViewController>();
    ASSERT_NE(popup, nullptr);
    s.tap(popup, "sadButton");
    s.tap(popup, "emailButton");

    EXPECT_TRUE(s.didRate());
    EXPECT_EQ(s.host.topViewController(), s.base) << "the desktop's composer, not an in-app one";
    ASSERT_EQ(s.mail.urls.size(), 1);
    const QUrl url = s.mail.urls.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // The path holds only the support address, so no other recipient is added.
    EXPECT_EQ(url.path(), QStringLiteral("help@velumo.test"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Velumo Feedback"));
}

// Text of the user's that looks like mailto: syntax stays text: no extra recipient, header or part.
TEST(Feedback, MailAddressKeepsTheUsersTextAsText) {
    // The body holds `&`, `=`, `%`, a newline and mailto-like keys, which would add fields if they
    // were not percent-encoded.
    const QString body = QStringLiteral("Crash & burn?\nsubject=x&cc=evil@x.test&bcc=a@b 100%");
    const QUrl url = platform::Mail::mailtoUrl({QStringLiteral("help@velumo.test")},
                                               QStringLiteral("Velumo Feedback"), body);
    // Parsing the fully encoded string again in strict mode shows that the URL is well formed as
    // it is passed on.
    const QUrl parsed(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    ASSERT_TRUE(parsed.isValid());
    const QUrlQuery query(parsed);
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys << item.first;
    // Exactly two keys are present, "subject" and then "body"; the cc and bcc text stays inside
    // the body.
    EXPECT_EQ(keys, (QStringList{"subject", "body"}));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    EXPECT_EQ(parsed.path(), QStringLiteral("help@velumo.test"));
}

// Without a mail handler the typed text is kept: copied, and the user is told where to send it.
TEST(Feedback, WithoutAMailHandlerTheTextIsCopiedNotDiscarded) {
    RatingStage s;
    // The stage has cleared the mail handler, so sending falls back to copying the text.
    UX::shared().sendFeedback(s.base);
    auto* composer = s.top<FeedbackComposer>();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->title(), QStringLiteral("Write a Feedback"));
    // With empty text, `canSend` is false and `send()` leaves the outcome as None.
    EXPECT_FALSE(composer->canSend());
    composer->send();
    EXPECT_EQ(composer->outcome(), FeedbackComposer::Outcome::None) << "nothing to send yet";

    auto* editor = uitest::Stage::findItem(composer->view(), QStringLiteral("feedbackText"));
    ASSERT_NE(editor, nullptr);
    // The text is set on the QML editor's property, and the composer reads it from there.
    editor->setProperty("text", QStringLiteral("The sky theme made my cat purple."));
    EXPECT_TRUE(composer->canSend());
    s.tap(composer, "sendButton");
    EXPECT_EQ(composer->outcome(), FeedbackComposer::Outcome::Copied);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("The sky theme made my cat purple."));
    EXPECT_TRUE(
        FeedbackComposer::thanksMessage(FeedbackComposer::Outcome::Copied, QStringLiteral("help@velumo.test"))
            .contains(QStringLiteral("help@velumo.test")));
}

// Sharing the app hands out the store page: copied as a link, or opened.
TEST(ShareApp, CopiesOrOpensTheStorePage) {
    // Menu item 0 copies the link and item 1 opens the page; a fresh stage is used for each.
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        RatingStage s;
        QGuiApplication::clipboard()->clear();
        UX::shared().shareApp(s.base, s.base->view());
        s.stage.settle();
        ui::MenuDropDown* menu = nullptr;
        // The menu is looked for among the child items of the view passed to `shareApp`; if there
        // are several, the last match is kept.
        for (QQuickItem* child : s.base->view()->childItems())
            if (auto* m = qobject_cast<ui::MenuDropDown*>(child))
                menu = m;
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->buttons().size(), 2);
        menu->action(menu->buttons()[item]);
        s.stage.settle();
        if (item == 0) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://store.velumo.test/app"));
            EXPECT_TRUE(s.store.urls.isEmpty());
        } else {
            ASSERT_EQ(s.store.urls.size(), 1);
            EXPECT_EQ(s.store.urls.first(), QUrl(QStringLiteral("https://store.velumo.test/app")));
        }
    }
}

// Without a store page there is no link: the person is told so instead of a tap that does nothing.
TEST(ShareApp, WithoutAStorePageSaysSo) {
    RatingStage s;
    platform::DeploymentConfig config = platform::DeploymentConfig::current();
    // An empty store URL leaves nothing to share, so an alert appears instead of the menu.
    config.storePageURL = QUrl();
    platform::DeploymentConfig::setCurrent(config);
    UX::shared().shareApp(s.base, s.base->view());
    s.stage.settle();
    ui::ResultAlert* alert = nullptr;
    for (QQuickItem* child : s.base->view()->childItems())
        if (auto* a = qobject_cast<ui::ResultAlert*>(child))
            alert = a;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title()->text(), QString::fromLatin1(UX::noStorePageTitle));
    EXPECT_TRUE(s.store.urls.isEmpty());
}

#include "RatingFeedbackTest.moc"
