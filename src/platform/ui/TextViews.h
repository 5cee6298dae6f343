// The platform's text views on Qt's own text editing: `TextView` (multi-line, Qt's TextEdit) and
// `TextField` (one line, Qt's TextInput). The caret, selection, input methods, clipboard and undo are Qt's;
// these views add the kit's look (background, corners, border from View), the app's fonts, the text
// insets and, for the field, the placeholder. The editor is made from the view's QML engine (or the screen
// registry's) when the view is complete or enters a window; properties set before are kept and applied
// then. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <QFont>
#include <QMarginsF>

namespace platform {

class TextView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment NOTIFY styleChanged FINAL)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY styleChanged FINAL)
    Q_PROPERTY(qreal insetTop READ insetTop WRITE setInsetTop NOTIFY styleChanged FINAL)
    Q_PROPERTY(qreal insetLeft READ insetLeft WRITE setInsetLeft NOTIFY styleChanged FINAL)
    Q_PROPERTY(qreal insetBottom READ insetBottom WRITE setInsetBottom NOTIFY styleChanged FINAL)
    Q_PROPERTY(qreal insetRight READ insetRight WRITE setInsetRight NOTIFY styleChanged FINAL)
    Q_PROPERTY(QQuickItem* editor READ editor NOTIFY editorReady FINAL)
public:
    explicit TextView(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    int textAlignment() const { return m_alignment; }
    void setTextAlignment(int alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // The text container's insets (the platform's 8 points above and below, 5 points of line padding on
    // each side by default).
    qreal insetTop() const { return m_insets.top(); }
    void setInsetTop(qreal v);
    qreal insetLeft() const { return m_insets.left(); }
    void setInsetLeft(qreal v);
    qreal insetBottom() const { return m_insets.bottom(); }
    void setInsetBottom(qreal v);
    qreal insetRight() const { return m_insets.right(); }
    void setInsetRight(qreal v);
    // The rectangle the text lays out in (the bounds less the insets).
    QRectF textRect() const;

    // Qt's editor (a TextEdit or TextInput), or null before it could be made.
    QQuickItem* editor() const { return m_editor; }
    // Gives the editor the keyboard focus (the platform's becomeFirstResponder).
    Q_INVOKABLE void becomeFirstResponder();

Q_SIGNALS:
    void textChanged();
    void styleChanged();
    void editorReady();

protected:
    // Which of Effects.qml's editors this view uses.
    virtual const char* editorComponent() const { return "textEdit"; }
    // The editor's colour for the text (subclasses that colour the glyphs otherwise answer their own).
    virtual QColor editorTextColor() const { return m_textColor; }
    // Runs once the editor exists.
    virtual void editorMade() {}
    // What a screen reader calls the editor (the field's placeholder); a layout's `Accessible.name` on the
    // editor replaces it.
    virtual QString accessibleName() const { return QString(); }
    // Places the editor; the field centres it vertically.
    virtual void placeEditor();
    void applyStyle();

    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Q_SLOT void takeEditorText();
    void makeEditor();

    QString m_text;
    QFont m_font;
    QColor m_textColor = Qt::black;
    int m_alignment = Qt::AlignLeft;
    bool m_editable = true;
    QMarginsF m_insets{5, 8, 5, 8};
    QQuickItem* m_editor = nullptr;
};

// One line of text with a placeholder shown while it is empty (the platform's text field).
class TextField : public platform::TextView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY styleChanged FINAL)
    Q_PROPERTY(
        QColor placeholderColor READ placeholderColor WRITE setPlaceholderColor NOTIFY styleChanged FINAL)
public:
    explicit TextField(QQuickItem* parent = nullptr);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& text);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color);
    // Whether the placeholder shows now (the text is empty).
    bool showsPlaceholder() const { return text().isEmpty() && !m_placeholder.isEmpty(); }
    void paint(QPainter* painter) override;

protected:
    const char* editorComponent() const override { return "textInput"; }
    QString accessibleName() const override { return m_placeholder; }
    void placeEditor() override;

private:
    QString m_placeholder;
    QColor m_placeholderColor = QColor(60, 60, 67, 77);
};

} // namespace platform
