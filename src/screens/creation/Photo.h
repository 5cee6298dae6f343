// The photo picking screen: album chips above a grid of the selected album's pictures, buttons for the
// camera, an image file and closing, and a banner asking for access when the pictures folder cannot be
// read. A picked picture becomes the input picture of the art under work and the strength screen follows.
//
// The registry's "Photo"/"photo" makes this screen at the root of its own navigation stack (the strength
// screen is pushed onto it); present that stack full screen. Main thread only.
#pragma once

#include "platform/ui/Screens.h"
#include "screens/creation/Camera.h"
#include "screens/creation/PhotoAlbum.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QUrl>

class AlbumLibrary;

namespace platform {
class DocumentPicker;
}

// The grid's rows: the selected album of the library, read again on reload.
class PhotoGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PhotoGridModel(AlbumLibrary* library, QObject* parent = nullptr);
    void setLibrary(AlbumLibrary* library) { m_library = library; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Reloads section 0: every row is asked for again.
    void reload();

private:
    AlbumLibrary* m_library;
    int m_count = 0;
};

class Photo : public platform::ViewController, public CameraDelegate {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(QAbstractListModel* photos READ photos CONSTANT FINAL)
    Q_PROPERTY(double allowMargin READ allowMargin NOTIFY allowMarginChanged FINAL)
    Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY cellSideChanged FINAL)
    Q_PROPERTY(double cellSide READ cellSide NOTIFY cellSideChanged FINAL)
    Q_PROPERTY(int columns READ columns NOTIFY cellSideChanged FINAL)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY gridReloaded FINAL)

public:
    static constexpr const char* layoutName = "Photo";
    static constexpr const char* identifier = "photo";
    // The screen itself (the registry's "photo" is its navigation stack).
    static constexpr const char* rootIdentifier = "photoGrid";

    static constexpr double bannerShown = 50;
    static constexpr double bannerHidden = -200;

    enum class Orientation {
        unknown = 0,
        portrait = 1,
        portraitUpsideDown = 2,
        landscapeLeft = 3,
        landscapeRight = 4,
        faceUp = 5,
        faceDown = 6
    };
    // The side of a square cell for a grid `width` wide.
    static double cellSideFor(double width, bool pad, Orientation orientation);

    explicit Photo(QObject* parent = nullptr);
    ~Photo() override;

    // Tests give their own library; the shared one otherwise.
    void setLibrary(AlbumLibrary* library);
    AlbumLibrary& library() const { return *m_library; }

    QAbstractListModel* photos() const { return m_model; }
    double allowMargin() const { return m_allowMargin; }
    double gridWidth() const { return m_gridWidth; }
    void setGridWidth(double width);
    double cellSide() const;
    int columns() const;
    bool isEmpty() const;
    PhotoAlbum* photoAlbum() const { return m_photoAlbum; }

    // Actions.
    Q_INVOKABLE void openCamera();
    Q_INVOKABLE void openFile();
    Q_INVOKABLE void allowAccess();
    Q_INVOKABLE void close();
    Q_INVOKABLE void didSelectItem(int row);
    Q_INVOKABLE void attachAlbumRow(PhotoAlbum* row);

    // The file picker's answer: the first file is read, decoded and used.
    void documentPickerDidPick(const QList<QUrl>& urls);
    void cameraDidFinish(const QImage& picture) override;

    enum class Trigger { appearance, reload, becameActive };
    void refresh(Trigger trigger);

Q_SIGNALS:
    void allowMarginChanged();
    void cellSideChanged();
    void gridReloaded();
    // An alert shown to the user (tests).
    void alertShown(const QString& title);
    // A pick was stored and the screen moved on (tests).
    void picked();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void completePick(const QImage& picture);
    bool prepareArt();
    void navigate();
    void showAlert(const QString& title, const QString& message);
    ViewController* presenter() const;
    ViewController* presentedRoot();
    void setAllowMargin(double margin);

    AlbumLibrary* m_library;
    PhotoGridModel* m_model;
    QPointer<PhotoAlbum> m_photoAlbum;
    platform::DocumentPicker* m_picker = nullptr;
    double m_allowMargin = bannerHidden;
    double m_gridWidth = 0;
    bool m_picking = false;
};
