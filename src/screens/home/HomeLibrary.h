// The library page's views: the page itself (HomeLibrary: the empty panel or the filled one), the empty
// panel (HomeEmptyLibrary: a creation with the "Medieval" theme), the header of the filled panel
// (HomeExistLibrary: select / cancel for edit mode) and the edit toolbar (HomeLibraryTool: delete, add to an
// album, share the selection). They follow the library and the home state through the named notifications.
// Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPointer>

namespace screens {

// Its first child is the empty panel, its last the filled panel.
class HomeLibrary : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::View::View;
    // Shows the empty or the filled panel for the library as it stands; an empty library leaves edit mode.
    Q_INVOKABLE void update();
    platform::View* empty() const { return m_empty; }
    platform::View* exist() const { return m_exist; }

protected:
    void firstDraw() override;

private:
    QPointer<platform::View> m_empty;
    QPointer<platform::View> m_exist;
};

class HomeEmptyLibrary : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::View::View;
    // Opens photo picking for a new "Medieval" art.
    Q_INVOKABLE void create();

protected:
    void componentComplete() override;
};

class HomeExistLibrary : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(platform::View* selectB READ selectB WRITE setSelectB FINAL)
    Q_PROPERTY(platform::View* cancelB READ cancelB WRITE setCancelB FINAL)
public:
    using platform::View::View;
    platform::View* selectB() const { return m_selectB; }
    void setSelectB(platform::View* v) { m_selectB = v; }
    platform::View* cancelB() const { return m_cancelB; }
    void setCancelB(platform::View* v) { m_cancelB = v; }

    Q_INVOKABLE void toEditMode();
    Q_INVOKABLE void toViewMode();
    void settingMode(bool animated = true);
    void appear(bool animated = true);

protected:
    void componentComplete() override;

private:
    QPointer<platform::View> m_selectB;
    QPointer<platform::View> m_cancelB;
};

class HomeLibraryTool : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(platform::View* content READ content WRITE setContent FINAL)
public:
    using platform::View::View;
    platform::View* content() const { return m_content; }
    void setContent(platform::View* v) { m_content = v; }

    void settingAppear();
    // The delete sheet and the add-to-album sheet over the whole screen.
    Q_INVOKABLE void deletePopup();
    Q_INVOKABLE void addTo();
    // Shares the selected arts of the album shown; `source` anchors the share sheet.
    Q_INVOKABLE void share(QQuickItem* source);

protected:
    void firstDraw() override;

private:
    QPointer<platform::View> m_content;
};

} // namespace screens
