// The add-to-album sheet as a screen that other rooms present by its registry name
// ("HomeAlbumAdd"/"HomeAlbumAdd"): the result screen files the art under work this way. It covers its
// presenter over full screen (the presenter stays drawn under the sheet's dimmed backdrop), slides the
// sheet in as it appears and goes away with it. When an album was chosen it says so with `addedToAlbum`,
// after it is gone, so that the presenter can leave (the result screen closes its flow). Main thread only.
#pragma once

#include "platform/ui/Screens.h"

#include <QPointer>

namespace screens {

class HomeAlbumAdd;

class HomeAlbumAddScreen : public platform::ViewController {
    Q_OBJECT
public:
    static constexpr const char* layoutName = "HomeAlbumAdd";
    static constexpr const char* identifier = "HomeAlbumAdd";

    explicit HomeAlbumAddScreen(QObject* parent = nullptr);
    HomeAlbumAdd* sheet() const;

Q_SIGNALS:
    void addedToAlbum();

protected:
    QQuickItem* loadView() override;
    void viewWillAppear(bool animated) override;

private:
    QPointer<HomeAlbumAdd> m_sheet;
};

} // namespace screens
