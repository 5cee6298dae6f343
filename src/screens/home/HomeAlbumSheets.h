// The album screens over home: the bottom sheets that add the selection (or the art under work) to an
// album (HomeAlbumAdd) and delete the selection (HomeDeleteImage), and the dialog that creates an album
// (HomeCreateAlbum, "Collection N"). Each is made for one use over the whole screen of the view it is shown
// from, and removes itself when closed. Main thread only.
#pragma once

#include "library/Album.h"
#include "platform/ui/Widgets.h"

#include <QPointer>

#include <functional>

namespace platform {
class GestureRecognizer;
class PanGestureRecognizer;
} // namespace platform

namespace screens {

// A sheet that slides up from the bottom over a dimmed backdrop; dragged down far enough, tapped outside
// its content or closed, it slides away and removes itself.
class HomeSheet : public platform::View {
    Q_OBJECT
public:
    explicit HomeSheet(double duration, QQuickItem* parent = nullptr);

    platform::View* backDrop() const { return m_backDrop; }
    platform::View* content() const { return m_content; }
    bool isClosing() const { return m_closing; }
    // Runs after the sheet removed itself.
    std::function<void()> completion;

    // Places the sheet over the screen that owns `from` and slides it in. False when there is no screen.
    bool showFrom(QQuickItem* from);
    void close();
    // The drag of the content, by a vertical translation: follows while it changes; when it ends, closes
    // beyond 0.35 of half the height and springs back otherwise.
    void dragChanged(qreal translation);
    void dragEnded(qreal translation);

protected:
    // The height the content needs at the sheet's width.
    virtual qreal contentHeight() const = 0;
    virtual void layoutContent() = 0;
    virtual void willClose() {}
    void layoutSubviews() override;
    void applyTheme(platform::Label* label, const char* face, qreal size, const char* color);
    bool dark() const;

private:
    void placeContent(qreal offset);
    double m_duration;
    platform::View* m_backDrop;
    platform::View* m_content;
    bool m_shown = false;
    bool m_closing = false;
    qreal m_offset = 0; // how far below its resting place the content is
};

class HomeAlbumCollectionCell;

class HomeAlbumAdd : public HomeSheet {
    Q_OBJECT
public:
    explicit HomeAlbumAdd(QQuickItem* parent = nullptr);
    static HomeAlbumAdd* show(QQuickItem* from);

    // Rows: 0 the new-album cell, r ≥ 1 the album albumAt(r, reversed).
    int numberOfItems() const;
    const QList<HomeAlbumCollectionCell*>& cells() const { return m_cells; }
    // Adds to the album of a row and closes; row 0 opens the new-album dialog.
    void choose(int row);
    // Whether an album was chosen (the sheet then closes by itself).
    bool added() const { return m_added; }
    void reload();

protected:
    qreal contentHeight() const override;
    void layoutContent() override;
    void willClose() override;

private:
    platform::Label* m_title;
    platform::ScrollView* m_scroll;
    QList<HomeAlbumCollectionCell*> m_cells;
    bool m_added = false;
};

class HomeDeleteImage : public HomeSheet {
    Q_OBJECT
public:
    explicit HomeDeleteImage(QQuickItem* parent = nullptr);
    static HomeDeleteImage* show(QQuickItem* from);

    platform::Button* removeButton() const { return m_remove; }
    platform::Button* deleteButton() const { return m_delete; }
    // Removes the selection from the album shown / from every album, then closes.
    void remove();
    void deleteEverywhere();

protected:
    qreal contentHeight() const override;
    void layoutContent() override;

private:
    platform::Label* m_title;
    platform::Label* m_message;
    platform::Button* m_remove;
    platform::Button* m_delete;
    platform::Button* m_cancel;
};

// Its layout (HomeCreateAlbumDialog.qml) gives the card and the text field.
class HomeCreateAlbum : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(platform::View* alert READ alert WRITE setAlert FINAL)
    Q_PROPERTY(QQuickItem* textField READ textField WRITE setTextField FINAL)
public:
    explicit HomeCreateAlbum(QQuickItem* parent = nullptr);
    // Shows the dialog over the screen that owns `from`, the field prefilled "Collection N" (N = albums + 1).
    static HomeCreateAlbum* show(QQuickItem* from);

    platform::View* alert() const { return m_alert; }
    void setAlert(platform::View* v) { m_alert = v; }
    QQuickItem* textField() const { return m_textField; }
    void setTextField(QQuickItem* v) { m_textField = v; }
    QString text() const;
    void setText(const QString& text);

    // Creates the album with the text as typed (an empty text too), saves, and closes.
    Q_INVOKABLE void create();
    Q_INVOKABLE void cancel();
    bool isClosing() const { return m_closing; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void appear();
    void close();
    QPointer<platform::View> m_alert;
    QPointer<QQuickItem> m_textField;
    bool m_closing = false;
};

// The count under an album's name: "1 image", else "N images".
QString albumCountText(qsizetype count);

} // namespace screens
