/*
 * Implements the multi-line text view and the one-line field, each wrapping an editor item made
 * from a QML component; the view's own text, font, colour, alignment and insets stay the stored
 * values and are copied onto the editor once it exists. The editor needs a QML engine, so
 * makeEditor is tried on completion and again on entering a window; until then the setters only
 * store values and emit styleChanged, which the constructor routes to applyStyle. Text flows both
 * ways: setText writes to the editor, and the editor's textChanged returns through takeEditorText
 * into setText. The field zeroes the insets, centres the editor vertically and paints its
 * placeholder itself.
 */
#include "platform/ui/TextViews.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>

namespace platform {

TextView::TextView(QQuickItem* parent)
    : View(parent)
    , m_font(appFont(QStringLiteral("Outfit-Regular"), 15)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(this, &TextView::styleChanged, this, &TextView::applyStyle);
}

void TextView::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    // The editor is written only when its text differs, so text that just came from the editor
    // through takeEditorText is not written back to it.
    if (m_editor && m_editor->property("text").toString() != text)
        m_editor->setProperty("text", text);
    update();
    Q_EMIT textChanged();
}

void TextView::setFont(const QFont& font) {
    if (m_font == font)
        return;
    m_font = font;
    Q_EMIT styleChanged();
}

void TextView::setTextColor(const QColor& color) {
    if (m_textColor == color)
        return;
    m_textColor = color;
    Q_EMIT styleChanged();
}

void TextView::setTextAlignment(int alignment) {
    // Only the horizontal bits are kept: AlignRight | AlignVCenter becomes AlignRight; the field
    // adds AlignVCenter itself when painting the placeholder.
    alignment &= Qt::AlignHorizontal_Mask;
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    Q_EMIT styleChanged();
}

void TextView::setEditable(bool editable) {
    if (m_editable == editable)
        return;
    m_editable = editable;
    Q_EMIT styleChanged();
}

// The inset setters emit styleChanged even for an unchanged value, so applyStyle re-places the
// editor on every call.
void TextView::setInsetTop(qreal v) {
    m_insets.setTop(v);
    Q_EMIT styleChanged();
}
void TextView::setInsetLeft(qreal v) {
    m_insets.setLeft(v);
    Q_EMIT styleChanged();
}
void TextView::setInsetBottom(qreal v) {
    m_insets.setBottom(v);
    Q_EMIT styleChanged();
}
void TextView::setInsetRight(qreal v) {
    m_insets.setRight(v);
    Q_EMIT styleChanged();
}

QRectF TextView::textRect() const {
    const QRectF r = QRectF(0, 0, width(), height()).marginsRemoved(m_insets);
    // Insets larger than the bounds would give a negative size; it is clamped to zero, so a width
    // of 8 with insets of 5 and 5 gives 0, not -2.
    return QRectF(r.topLeft(), QSizeF(std::max<qreal>(0, r.width()), std::max<qreal>(0, r.height())));
}

void TextView::componentComplete() {
    View::componentComplete();
    makeEditor();
}

void TextView::itemChange(ItemChange change, const ItemChangeData& value) {
    View::itemChange(change, value);
    // A second chance for views whose completion found no engine; makeEditor's own guard keeps a
    // single editor.
    if (change == ItemSceneChange && value.window)
        makeEditor();
}

void TextView::makeEditor() {
    if (m_editor)
        return;
    QQmlComponent* component = effectComponent(engineFor(this), editorComponent());
    if (!component)
        return; // no engine yet: made when the view enters a window
    auto* editor = qobject_cast<QQuickItem*>(component->create());
    if (!editor) {
        qWarning("platform: the text editor could not be made: %s", qPrintable(component->errorString()));
        return;
    }
    // The QObject parent makes the view own and delete the editor; the parent item places it among
    // the view's children.
    editor->setParent(this);
    editor->setParentItem(this);
    m_editor = editor;
    m_editor->setProperty("text", m_text);
    // TextEdit and TextInput are Qt's private classes: their notify signal is reached by name.
    connect(m_editor, SIGNAL(textChanged()), this, SLOT(takeEditorText()));
    // Applies the properties set before the editor existed, and only then places it in the text
    // rectangle.
    applyStyle();
    placeEditor();
    // Qt's editor is what a screen reader reads and Tab reaches; activating it starts editing.
    accessibility::setControl(m_editor, QAccessible::EditableText, accessibleName(),
                              [this] { becomeFirstResponder(); });
    editorMade();
    Q_EMIT editorReady();
}

void TextView::takeEditorText() {
    setText(m_editor->property("text").toString());
}

void TextView::applyStyle() {
    if (m_editor) {
        m_editor->setProperty("font", m_font);
        m_editor->setProperty("color", editorTextColor());
        m_editor->setProperty("horizontalAlignment", m_alignment);
        m_editor->setProperty("readOnly", !m_editable);
        const QColor purple = InterfaceStyle::shared().color(QStringLiteral("Purple"));
        QColor selection = purple;
        // The selection is the style's Purple at 35% opacity, read again on each applyStyle.
        selection.setAlphaF(0.35f);
        m_editor->setProperty("selectionColor", selection);
        m_editor->setProperty("selectedTextColor", editorTextColor());
        placeEditor();
    }
    update();
}

void TextView::placeEditor() {
    if (!m_editor)
        return;
    const QRectF r = textRect();
    m_editor->setPosition(r.topLeft());
    m_editor->setSize(r.size());
}

void TextView::layoutSubviews() {
    placeEditor();
}

void TextView::becomeFirstResponder() {
    if (m_editor)
        m_editor->forceActiveFocus(Qt::OtherFocusReason);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    // A press in the insets still starts editing, as a tap anywhere on the platform's text view does.
    if (!m_editor || !m_editable) {
        View::mousePressEvent(event);
        return;
    }
    m_editor->forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
}

// ---- TextField

TextField::TextField(QQuickItem* parent)
    : TextView(parent) {
    // The field fits its text to its bounds, with no container insets; its placeEditor centres the
    // line vertically instead.
    setInsetTop(0);
    setInsetBottom(0);
    setInsetLeft(0);
    setInsetRight(0);
    // The placeholder is painted, not an item, so a repaint is needed whenever the text empties or
    // fills.
    connect(this, &TextView::textChanged, this, [this] { update(); });
}

void TextField::setPlaceholder(const QString& text) {
    if (m_placeholder == text)
        return;
    m_placeholder = text;
    // accessibleName answers the placeholder, so an existing editor gets its new name here.
    if (editor())
        accessibility::setName(editor(), accessibleName());
    Q_EMIT styleChanged();
}

void TextField::setPlaceholderColor(const QColor& color) {
    if (m_placeholderColor == color)
        return;
    m_placeholderColor = color;
    Q_EMIT styleChanged();
}

void TextField::placeEditor() {
    if (!editor())
        return;
    // One line, centred vertically in the text rectangle.
    const QRectF r = textRect();
    // The editor is no taller than one line: a rectangle 44 high with an implicit height of 20
    // gives h = 20, placed 12 below the top.
    const qreal h = std::min(r.height(), editor()->implicitHeight());
    editor()->setPosition({r.left(), r.top() + (r.height() - h) / 2});
    editor()->setSize({r.width(), h});
}

void TextField::paint(QPainter* painter) {
    View::paint(painter);
    if (!showsPlaceholder())
        return;
    painter->setFont(font());
    painter->setPen(m_placeholderColor);
    painter->drawText(textRect(), textAlignment() | Qt::AlignVCenter, m_placeholder);
}

} // namespace platform
