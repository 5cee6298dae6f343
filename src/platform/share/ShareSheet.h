// The share sheet of the desktop, where the platform has none: a sheet that slides up over a screen and
// hands one or more picture files to the places a desktop offers — a copy saved into a folder the user
// picks, the clipboard, the default application, the file manager — and reports what happened.
//
// Outcome: `completed` is true when an activity ran to its end; a failed activity answers false with the
// activity and a reason; dismissing the sheet (Cancel, a tap outside, Esc, a drag down) answers false with
// no activity, so callers can tell "nothing happened" from "it failed". The completion runs once, on the
// main thread, after the sheet has started closing.
//
// Main thread only. The sheet owns nothing but its views and removes itself when closed.
#pragma once

#include "platform/ui/Widgets.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {

class ShareSheet : public View {
    Q_OBJECT
public:
    enum class Activity { none, saveCopy, copyToClipboard, openWithDefault, showInFolder };
    struct Outcome {
        bool completed = false;
        Activity activity = Activity::none;
        QString error; // why a failed activity failed, in words for the user
    };
    using Completion = std::function<void(const Outcome&)>;

    // Presents a sheet for `files` over the screen that owns `sender` (the window's content when no screen
    // owns it). An empty list still shows the sheet, with every activity answering a failure.
    static ShareSheet* present(QQuickItem* sender, const QStringList& files, Completion completion);

    const QStringList& files() const { return m_files; }

    // The four activities as the rows run them. saveCopy shows the list of destination folders; the copy is
    // made by saveCopyTo.
    void perform(Activity activity);
    // Copies every file into `folder` under a name that takes nothing away (" 2", " 3"… before the
    // extension when the name is taken), each written whole or not at all.
    void saveCopyTo(const QString& folder);
    void cancel();

    // The folders "Save a Copy" offers: the app's pictures folder (VELUMO_PICTURES) when set, then the
    // pictures, desktop, documents and downloads folders and home, those that exist, without repeats.
    static QStringList destinationFolders();
    // Copies `file` into `folder` as described at saveCopyTo; the new path, or empty on failure.
    static QString copyInto(const QString& file, const QString& folder);

    // Opens a URL with the desktop's default application; the desktop's own opener unless replaced (tests
    // replace it so that nothing is launched). Null restores the desktop's.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);
    // Opens a URL through that opener.
    static bool openUrl(const QUrl& url);

    bool pointInside(const QPointF&) const override { return true; }
    bool isClosing() const { return m_closing; }
    View* card() const { return m_card; }

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ShareSheet(const QStringList& files, Completion completion, QQuickItem* host);
    void build();
    void showDestinations();
    View* addRow(const QString& objectName, const QString& icon, const QString& title, const QString& detail,
                 std::function<void()> action);
    void clearRows();
    void finish(const Outcome& outcome);
    qreal cardHeight() const;

    QStringList m_files;
    Completion m_completion;
    View* m_card;
    Label* m_title;
    Label* m_subtitle;
    ImageView* m_thumbnail;
    QList<View*> m_rows;
    View* m_cancel;
    bool m_closing = false;
};

} // namespace platform
