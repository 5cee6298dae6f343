// The save sheet of the result screen: it writes the art's exported picture (the framed composition) as
// "Sample.jpeg" in the library folder and offers two ways out, saving it as a new photo in the photo
// library or handing it to the share sheet; each ends with an alert that tells the outcome.
//
// A picture that cannot be composed or written is an error the user sees ("Cannot save image"); a stale
// "Sample.jpeg" from an earlier opening is never saved or shared. A dismissed share sheet shows nothing.
//
// Main thread only. The sheet removes itself when closed.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPointer>

namespace platform {
class GestureRecognizer;
class ViewController;
} // namespace platform

namespace ui {
class ResultAlert;
}

namespace screens {

// The photo library on the desktop: the "Velumo" album folder of the user's pictures folder
// (VELUMO_PICTURES, else the desktop's pictures folder).
namespace photolibrary {

QString picturesFolder();
QString albumFolder();

struct AddResult {
    bool authorized = false; // the album folder exists (or was made) and takes new files
    bool saved = false;
    QString path; // the new photo
};
// Adds a copy of a JPEG file as a new photo of the album, under a new name, written whole or not at all.
AddResult addPhoto(const QString& file);

} // namespace photolibrary

class ResultSaveImage : public platform::View {
    Q_OBJECT
public:
    // Puts a new sheet over the whole view of the screen that owns `view` and opens it; none without one.
    static ResultSaveImage* showSaveSheet(QQuickItem* view);
    // The export file: "Sample.jpeg" in the library folder.
    static QString exportPath();

    platform::View* backDrop() const { return m_backDrop; }
    platform::View* content() const { return m_content; }
    platform::View* saveB() const { return m_saveB; }
    platform::View* shareB() const { return m_shareB; }
    // The sheet's offset from the bottom edge (0: fully shown; negative: lower).
    qreal bottom() const { return m_bottom; }
    void setBottom(qreal bottom);
    // The export was composed and written when the sheet opened (or by the last share).
    bool exportReady() const { return m_exportReady; }

    void saveLib();
    void share(QQuickItem* sender);
    void close();
    // A vertical drag of `t` points on the sheet: follows while it moves, then closes or springs back.
    void dragChanged(qreal t);
    void dragEnded(qreal t);
    bool isClosing() const { return m_closing; }

    bool pointInside(const QPointF&) const override { return true; }

Q_SIGNALS:
    // The outcome alert is on screen (tests wait for it).
    void outcomeShown(bool success);
    void closed();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit ResultSaveImage(QQuickItem* parent);
    void open();
    // composeFinal written afresh as the export file; false when nothing could be composed or written.
    bool writeExport();
    void showOutcome(bool success);
    void showPermissionAlert();
    qreal contentHeight() const;

    platform::View* m_backDrop;
    platform::View* m_content;
    platform::View* m_handle;
    platform::Label* m_title;
    platform::Label* m_subtitle;
    platform::ImageView* m_preview;
    platform::View* m_saveB;
    platform::View* m_shareB;
    platform::View* m_closeB;
    qreal m_bottom = 0;
    bool m_exportReady = false;
    bool m_closing = false;
    bool m_didLoad = false;
};

} // namespace screens
