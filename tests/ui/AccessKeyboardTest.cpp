// Controls as a screen reader and the keyboard meet them, on the kit's real views in an offscreen window:
// roles, names and states through Qt's accessibility interfaces, the focus chain in reading order,
// activation, arrows, and Esc/Return on the top-most alert or menu. Labels that must fit their boxes.
#include "Audit.h"
#include "UiStage.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"
#include "platform/ui/TextViews.h"
#include "ui/AlertView.h"
#include "ui/GradientControls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>

using platform::View;
namespace a11y = platform::accessibility;

namespace {

// The interface the accessibility layer gives for an item; tests read its role, name, state,
// actions and value through it.
QAccessibleInterface* interfaceOf(QQuickItem* item) {
    return QAccessible::queryAccessibleInterface(item);
}

// A screen whose root view holds: a row of three tappable chips, a two-by-two grid of tappable cells
// (named by their labels), an icon button described by name, a Button, a slider, a switch and a text field.
struct Board {
    // Declared first, so the stage is built before the host and destroyed after everything else.
    uitest::Stage stage;
    platform::WindowHost host{stage.window.get()};
    platform::ViewController* screen = nullptr;
    QList<View*> chips;
    QList<View*> cells;
    View* icon = nullptr;
    platform::Button* button = nullptr;
    ui::SliderGradient* slider = nullptr;
    ui::SwitchGradient* toggle = nullptr;
    platform::TextField* field = nullptr;
    // Names in activation order, appended by each tap recogniser and by the button's signal.
    QStringList taps;
    // Held in a unique_ptr so the destructor can delete it before the root view controller is
    // removed.
    std::unique_ptr<platform::KeyboardNavigator> keyboard;

    // Adds a rounded child view of the screen's root at `frame`. When text is given, it also gets
    // a label filling it; the tests expect that label to give the view its accessible name. A tap
    // recogniser on the view appends `name` to taps.
    View* tappable(const QString& name, const QRectF& frame, const QString& text) {
        auto* view = new View(screen->view());
        view->setObjectName(name);
        view->setPosition(frame.topLeft());
        view->setSize(frame.size());
        view->setCornerRadius(8);
        if (!text.isEmpty()) {
            auto* label = new platform::Label(view);
            label->setSize(frame.size());
            label->setText(text);
        }
        view->addGestureRecognizer(
            new platform::TapGestureRecognizer([this, name](platform::GestureRecognizer*) { taps << name; }));
        return view;
    }

    Board() {
        // Registers a "Test"/"plain" screen with an empty URL, then instantiates it and makes it
        // the host's root.
        platform::ScreenRegistry::shared().registerScreen(QStringLiteral("Test"), QStringLiteral("plain"),
                                                          QUrl());
        screen =
            platform::ScreenRegistry::shared().instantiate(QStringLiteral("Test"), QStringLiteral("plain"));
        screen->setParent(&host);
        host.setRootViewController(screen);
        // Made out of reading order on purpose: the chain must follow the places, not the making.
        icon = tappable(QStringLiteral("close"), {330, 20, 40, 40}, QString());
        a11y::setName(icon, QStringLiteral("Close"));
        // Built from right to left; prepending keeps chips[i] equal to "chip i". For example,
        // chip2 sits at x 240 and chip0 at x 20.
        for (int i = 2; i >= 0; --i)
            chips.prepend(tappable(QStringLiteral("chip%1").arg(i), {20.0 + i * 110, 80, 100, 36},
                                   QStringLiteral("Chip %1").arg(i)));
        // i % 2 picks the column and i / 2 the row, so cell3 sits at (200, 320) and cell2 at (20,
        // 320).
        for (int i = 0; i < 4; ++i)
            cells << tappable(QStringLiteral("cell%1").arg(i),
                              {20.0 + (i % 2) * 180, 140.0 + (i / 2) * 180, 170, 170},
                              QStringLiteral("Cell %1").arg(i));
        button = new platform::Button(screen->view());
        button->setObjectName(QStringLiteral("save"));
        button->setTitle(QStringLiteral("Save & Share"));
        button->setPosition({20, 520});
        button->setSize({350, 50});
        QObject::connect(button, &platform::Button::touchUpInside, button,
                         [this] { taps << QStringLiteral("save"); });
        slider = new ui::SliderGradient(screen->view());
        slider->setObjectName(QStringLiteral("slider"));
        slider->setPosition({20, 600});
        slider->setSize({350, 30});
        // The slider and switch have no label, so their names are set explicitly.
        a11y::setName(slider, QStringLiteral("Brightness"));
        toggle = new ui::SwitchGradient(screen->view());
        toggle->setObjectName(QStringLiteral("toggle"));
        toggle->setPosition({20, 660});
        toggle->setSize({51, 31});
        a11y::setName(toggle, QStringLiteral("Keep originals"));
        field = new platform::TextField();
        // The field is made without a parent and then given its parent item; its editor exists
        // only after it is in the window.
        field->setParentItem(screen->view()); // its editor is made as it enters the window
        field->setObjectName(QStringLiteral("field"));
        field->setPosition({20, 720});
        field->setSize({350, 44});
        field->setPlaceholder(QStringLiteral("Album name"));
        // The navigator gets a function rather than a view, so it asks for the screen's root each
        // time it needs it.
        keyboard = std::make_unique<platform::KeyboardNavigator>(stage.window.get(),
                                                                 [this] { return screen->view(); });
        stage.settle();
    }
    // The navigator goes before the root controller is removed, while the stage and window still
    // exist.
    ~Board() {
        keyboard.reset();
        host.setRootViewController(nullptr);
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Every key is followed by settle(), so focus moves and animations finish before the next
        // check.
        QTest::keyClick(stage.window.get(), Qt::Key(key), mods);
        stage.settle();
    }
    QString focused() const {
        QQuickItem* item = keyboard->focusedControl();
        return item ? item->objectName() : QString();
    }
};

} // namespace

TEST(Accessibility, EveryControlIsReachedFromTheWindowWithItsRoleNameAndState) {
    Board b;
    // The audit is run first, as a whole-screen check before the individual cases below.
    EXPECT_EQ(uitest::unnamedControls(b.stage.window.get(), b.screen->view()), QStringList());

    struct Case {
        QQuickItem* item;
        QAccessible::Role role;
        const char* name;
    };
    const QList<Case> cases = {
        {b.icon, QAccessible::Button, "Close"},
        {b.chips[1], QAccessible::Button, "Chip 1"},
        {b.cells[3], QAccessible::Button, "Cell 3"},
        {b.button, QAccessible::Button, "Save & Share"},
        {b.slider, QAccessible::Slider, "Brightness"},
        {b.toggle, QAccessible::CheckBox, "Keep originals"},
        {b.field->editor(), QAccessible::EditableText, "Album name"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's name.
        SCOPED_TRACE(c.name);
        QAccessibleInterface* iface = interfaceOf(c.item);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_TRUE(iface->state().focusable);
    }

    // State follows the control.
    b.toggle->setValue(false);
    EXPECT_FALSE(interfaceOf(b.toggle)->state().checked);
    b.toggle->setValue(true);
    EXPECT_TRUE(interfaceOf(b.toggle)->state().checkable);
    EXPECT_TRUE(interfaceOf(b.toggle)->state().checked);
    // The expectations fix the slider's range at 0 to 1, with a step of 0.1.
    QAccessibleValueInterface* value = interfaceOf(b.slider)->valueInterface();
    ASSERT_NE(value, nullptr);
    b.slider->setValue(0.3);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 0.1);

    // A label's text changing renames the cell around it (cells are reused for other content).
    b.cells[0]->findChild<platform::Label*>()->setText(QStringLiteral("Holiday"));
    EXPECT_EQ(interfaceOf(b.cells[0])->text(QAccessible::Name), QStringLiteral("Holiday"));
    // An explicit name stays whatever the labels say.
    b.button->setTitle(QStringLiteral("Save"));
    EXPECT_EQ(interfaceOf(b.button)->text(QAccessible::Name), QStringLiteral("Save"));
}

TEST(Accessibility, AScreenReadersPressRunsTheControlsAction) {
    Board b;
    // The casts give the initializer list one element type, since a View pointer and a Button
    // pointer differ.
    for (QQuickItem* item : {static_cast<QQuickItem*>(b.chips[2]), static_cast<QQuickItem*>(b.button)}) {
        QAccessibleActionInterface* actions = interfaceOf(item)->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    // Each press runs its control's action, in the order pressed.
    EXPECT_EQ(b.taps, (QStringList{QStringLiteral("chip2"), QStringLiteral("save")}));
    // The toggle's press flips it.
    b.toggle->setValue(false);
    interfaceOf(b.toggle)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(b.toggle->value());
}

TEST(Accessibility, TheWalkFindsAnIconButtonWithoutAName) {
    Board b;
    // A view with only an image and a tap recogniser is actionable but has nothing to name it, so
    // exactly one fault is expected. It starts with its object name and ends with "no name".
    auto* bare = new View(b.screen->view());
    bare->setObjectName(QStringLiteral("bareIcon"));
    bare->setPosition({20, 20});
    bare->setSize({40, 40});
    auto* picture = new platform::ImageView(bare);
    picture->setSize({40, 40});
    bare->addGestureRecognizer(new platform::TapGestureRecognizer([](platform::GestureRecognizer*) {}));
    b.stage.settle();
    const QStringList faults = uitest::unnamedControls(b.stage.window.get(), b.screen->view());
    ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.first().startsWith(QStringLiteral("bareIcon"))) << faults.first().toStdString();
    EXPECT_TRUE(faults.first().endsWith(QStringLiteral("no name"))) << faults.first().toStdString();
}

TEST(Keyboard, TabVisitsTheControlsInReadingOrderAndShiftTabGoesBack) {
    Board b;
    // Reading order runs top to bottom, then left to right. close sits at y 20, above the chips at
    // y 80, so it is moved to the front.
    const QStringList order = {"chip0", "chip1", "chip2", "close",  "cell0",  "cell1",
                               "cell2", "cell3", "save",  "slider", "toggle", "field"};
    // The icon sits above the chips: it comes first.
    QStringList expected = order;
    expected.move(expected.indexOf(QStringLiteral("close")), 0);
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        b.key(Qt::Key_Tab);
        seen << b.focused();
    }
    // The field's editor is the control Tab reaches inside the field.
    seen.last() =
        b.field->editor() && b.field->editor()->hasActiveFocus() ? QStringLiteral("field") : seen.last();
    EXPECT_EQ(seen, expected);
    // After the last control, Tab wraps around to the first.
    b.key(Qt::Key_Tab); // round to the first
    EXPECT_EQ(b.focused(), QStringLiteral("close"));
    // From close, Backtab wraps back to the last control, the field's editor; Shift+Tab then moves
    // on to the toggle.
    b.key(Qt::Key_Backtab);
    EXPECT_TRUE(b.field->editor()->hasActiveFocus());
    b.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(b.focused(), QStringLiteral("toggle"));
}

TEST(Keyboard, TheFocusRingSurroundsTheFocusedControlAndGoesWithAPointer) {
    Board b;
    // No key has been pressed yet, so no ring shows.
    EXPECT_FALSE(b.keyboard->focusRing()->isVisible());
    // The first Tab lands on close, the second on chip0.
    b.key(Qt::Key_Tab);
    b.key(Qt::Key_Tab);
    ASSERT_EQ(b.focused(), QStringLiteral("chip0"));
    platform::View* ring = b.keyboard->focusRing();
    EXPECT_TRUE(ring->isVisible());
    const QRectF chip = b.chips[0]->mapRectToScene(QRectF(0, 0, 100, 36));
    const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    EXPECT_TRUE(around.contains(chip));
    // The ring must enclose the chip's scene rectangle while being less than 12 wider.
    EXPECT_LT(around.width(), chip.width() + 12);
    EXPECT_GT(ring->borderWidth(), 0);
    // Drawn: the ring's colour shows just outside the chip.
    EXPECT_TRUE(
        uitest::near(b.stage.pixel(QPointF(chip.center().x(), chip.top() - 2)), ring->borderColor(), 40));
    // A pointer click, here on empty space below the field, hides the ring.
    b.stage.click(QPointF(200, 800));
    EXPECT_FALSE(ring->isVisible());
}

TEST(Keyboard, SpaceAndReturnActivateArrowsMoveAcrossTheGridAndStepASlider) {
    Board b;
    b.key(Qt::Key_Tab);
    b.key(Qt::Key_Tab);
    // Space taps chip0, Right moves to chip1, and Return taps it.
    b.key(Qt::Key_Space);
    b.key(Qt::Key_Right);
    b.key(Qt::Key_Return);
    EXPECT_EQ(b.taps, (QStringList{QStringLiteral("chip0"), QStringLiteral("chip1")}));
    // From the chip row down into the grid, then across and down it.
    struct Step {
        Qt::Key key;
        const char* lands;
    };
    // Down from chip1 enters the grid at cell0, and Left on cell0 has nowhere to go, so focus
    // stays.
    const QList<Step> steps = {{Qt::Key_Down, "cell0"}, {Qt::Key_Right, "cell1"}, {Qt::Key_Down, "cell3"},
                               {Qt::Key_Left, "cell2"}, {Qt::Key_Up, "cell0"},    {Qt::Key_Left, "cell0"}};
    for (const Step& s : steps) {
        b.key(s.key);
        EXPECT_EQ(b.focused(), QString::fromLatin1(s.lands)) << "after key " << s.key;
    }
    // The slider: arrows step it by its step, within its range.
    b.slider->setValue(0.5);
    while (b.focused() != QStringLiteral("slider"))
        b.key(Qt::Key_Tab);
    int began = 0;
    // began fires once for each arrow step: one Right and two Lefts give 3.
    QObject::connect(b.slider, &ui::SliderGradient::began, b.slider, [&began] { ++began; });
    b.key(Qt::Key_Right);
    EXPECT_NEAR(b.slider->value(), 0.6, 1e-9);
    b.key(Qt::Key_Left);
    b.key(Qt::Key_Left);
    EXPECT_NEAR(b.slider->value(), 0.4, 1e-9);
    EXPECT_EQ(began, 3);
    // Eight more Lefts from 0.4 would pass below 0; the value is clamped at the minimum.
    for (int i = 0; i < 8; ++i)
        b.key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(b.slider->value(), 0.0);
    EXPECT_EQ(b.focused(), QStringLiteral("slider")) << "arrows on a slider step it, they do not move on";
}

TEST(Keyboard, ATextFieldKeepsSpaceReturnAndArrowsForItsText) {
    Board b;
    // Focuses the field directly instead of tabbing to it.
    b.field->becomeFirstResponder();
    b.stage.settle();
    for (const Qt::Key k : {Qt::Key_A, Qt::Key_Space, Qt::Key_B})
        QTest::keyClick(b.stage.window.get(), k);
    b.key(Qt::Key_Left);
    b.key(Qt::Key_Return);
    // Left moves the cursor within the text, Return types nothing, and no control is activated.
    EXPECT_EQ(b.field->text(), QStringLiteral("a b"));
    EXPECT_TRUE(b.taps.isEmpty());
    EXPECT_TRUE(b.field->editor()->hasActiveFocus());
}

TEST(Keyboard, EscClosesTheTopMostAlertOrMenuAndReturnPressesTheAlertsPreferredButton) {
    Board b;
    const QColor purple = platform::namedColor(QStringLiteral("Purple"));
    QList<std::optional<int>> choices;
    // The callback receives the chosen index, or nullopt when the alert is dismissed.
    auto show = [&](QList<ui::StringStyle> items) {
        QPointer<ui::ResultAlert> alert =
            ui::showAlert(b.screen, QStringLiteral("Intensity"), Qt::black, QStringLiteral("Explained."),
                          Qt::gray, items, [&choices](std::optional<int> c) { choices << c; });
        b.stage.settle();
        return alert;
    };
    // Esc: closed without a choice; the keyboard's scope is the alert while it stands.
    QPointer<ui::ResultAlert> alert = show({ui::StringStyle{QStringLiteral("OK"), purple}});
    ASSERT_TRUE(alert);
    // While the alert stands, the navigator's scope is the alert rather than the screen.
    EXPECT_EQ(b.keyboard->scope(), alert.data());
    EXPECT_EQ(uitest::unnamedControls(b.stage.window.get(), alert), QStringList());
    b.key(Qt::Key_Tab);
    // The focused control lies two levels below the alert's box.
    EXPECT_EQ(b.keyboard->focusedControl()->parentItem()->parentItem(), alert->alert());
    b.key(Qt::Key_Escape);
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(choices, (QList<std::optional<int>>{std::nullopt}));
    EXPECT_EQ(b.keyboard->scope(), b.screen->view());
    EXPECT_FALSE(b.keyboard->focusRing()->isVisible());

    // Return with nothing focused: the button in the accent colour.
    choices.clear();
    alert = show({ui::StringStyle{QStringLiteral("Later"), Qt::gray},
                  ui::StringStyle{QStringLiteral("Allow"), purple}});
    // Nothing is focused, so Return presses the purple button, index 1.
    b.key(Qt::Key_Return);
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(choices, (QList<std::optional<int>>{1}));

    // Cancel / Delete has no preferred button: Return does nothing there.
    choices.clear();
    alert = show({ui::StringStyle{QStringLiteral("Cancel"), Qt::gray},
                  ui::StringStyle{QStringLiteral("Delete"), Qt::red}});
    // Neither button is in the accent colour, so there is no preferred button and Return does
    // nothing.
    b.key(Qt::Key_Return);
    EXPECT_FALSE(alert.isNull());
    EXPECT_TRUE(choices.isEmpty());
    b.key(Qt::Key_Escape);
    EXPECT_TRUE(alert.isNull());

    // A menu over an alert-free screen: Esc reports no choice and closes it; a second Esc has nothing to
    // close.
    QList<int> picked;
    QPointer<ui::MenuDropDown> menu =
        ui::showMenu(b.screen, {QStringLiteral("Rate us"), QStringLiteral("Feedback")}, {}, std::nullopt,
                     std::nullopt, std::nullopt, b.icon, true, 0, [&picked](int i) { picked << i; });
    b.stage.settle();
    ASSERT_TRUE(menu);
    EXPECT_EQ(uitest::unnamedControls(b.stage.window.get(), menu), QStringList());
    // Each menu entry is exposed with the menu-item role.
    EXPECT_EQ(interfaceOf(menu->buttons().at(1))->role(), QAccessible::MenuItem);
    b.key(Qt::Key_Escape);
    EXPECT_TRUE(menu.isNull());
    // -1 is what the menu reports when it closes without a choice.
    EXPECT_EQ(picked, QList<int>{-1});
    // Nothing is left open, so dismissing the top overlay reports false.
    EXPECT_FALSE(platform::dismissTopOverlay(b.stage.window.get()));
}

TEST(LabelFit, DisplayedLinesEndInAnEllipsisInsteadOfACutGlyph) {
    uitest::Stage stage;
    const QFont font = platform::appFont(QStringLiteral("Outfit-Regular"), 16);
    const QFontMetricsF metrics(font);
    const qreal line = metrics.lineSpacing();
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        const char* text;
        int lines;
        qreal width;
        qreal height;
        int shownLines;
        bool elided;
    };
    // A width equal to the advance of "New Alb" forces elision. A shownLines of -1 only requires
    // more than one line, for a word broken inside itself.
    const QList<Case> cases = {
        {"one line that fits", "New Album", 1, 200, line, 1, false},
        {"one line too narrow", "New Album", 1, metrics.horizontalAdvance(QStringLiteral("New Alb")), line, 1,
         true},
        {"two lines wrap", "Your photo, as anime art", 2,
         metrics.horizontalAdvance(QStringLiteral("Your photo, as")) + 2, 2 * line, 2, false},
        {"two lines, more text", "Exactly as framed, at four times the frame's size and then some more", 2,
         150, 2 * line, 2, true},
        {"any lines, the height limits", "one two three four five six seven eight nine ten", 0, 80, 2 * line,
         2, true},
        {"a word longer than the line breaks inside", "Supercalifragilistic", 0, 60, 10 * line, -1, false},
        // The text's own line break breaks the line (laid out as one line, "theme:your" ran together).
        {"a line break in the text", "Pick a theme:\nyour arts", 2, 300, 2 * line, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Label label;
        label.setFont(font);
        label.setNumberOfLines(c.lines);
        label.setSize({c.width, c.height});
        label.setText(QString::fromUtf8(c.text));
        const QStringList shown = label.displayedLines();
        if (c.shownLines > 0)
            EXPECT_EQ(shown.size(), c.shownLines) << shown.join(QLatin1Char('|')).toStdString();
        else
            EXPECT_GT(shown.size(), 1);
        // A line is elided exactly when the last shown line ends with U+2026.
        EXPECT_EQ(shown.last().endsWith(ellipsis), c.elided) << shown.join(QLatin1Char('|')).toStdString();
        for (const QString& l : shown)
            EXPECT_LE(metrics.horizontalAdvance(l), c.width + 0.5) << l.toStdString();
        if (!c.elided) {
            // When nothing is elided, the shown lines together hold the whole text; spaces and
            // line breaks are dropped before comparing, since wrapping consumes them.
            EXPECT_EQ(shown.join(QString()).remove(QLatin1Char(' ')),
                      QString::fromUtf8(c.text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));
        }
    }
}

TEST(LabelFit, TheAuditFindsLabelsCutByTheirBoxOrAClippingParentButNotOnesScrolledAway) {
    uitest::Stage stage;
    auto* root = new View(stage.window->contentItem());
    root->setSize({390, 844});
    const QFont font = platform::appFont(QStringLiteral("Outfit-SemiBold"), 17);
    auto label = [&](QQuickItem* parent, const QString& name, const QRectF& frame, int lines = 1) {
        auto* l = new platform::Label(parent);
        l->setObjectName(name);
        l->setFont(font);
        l->setNumberOfLines(lines);
        l->setPosition(frame.topLeft());
        l->setSize(frame.size());
        l->setText(QStringLiteral("Save & Share"));
        return l;
    };
    // Fine: fits; elided in its own box; scrolled out of a scroll view.
    label(root, QStringLiteral("fits"), {10, 10, 200, 30});
    // Only 60 wide, so "Save & Share" is elided: it needs more room but ends in the ellipsis,
    // which is not a fault.
    label(root, QStringLiteral("elided"), {10, 50, 60, 30});
    auto* scroller = new platform::ScrollView(root);
    scroller->setPosition({0, 100});
    scroller->setSize({100, 40});
    // The label reaches past the 100-wide scroll view and is cut by the viewport, which the audit
    // ignores.
    label(scroller->contentView(), QStringLiteral("scrolled"), {60, 0, 200, 30});
    // Faults: a pill that clips a label wider than itself; a box lower than the line.
    auto* pill = new View(root);
    pill->setObjectName(QStringLiteral("pill"));
    pill->setPosition({10, 200});
    pill->setSize({70, 30});
    pill->setClipsToBounds(true);
    // The pill is 70 wide and clips, so the 200-wide label inside it is cut by a clipping
    // ancestor.
    label(pill, QStringLiteral("inPill"), {0, 0, 200, 30});
    // A box 8 high is lower than one line, so the glyphs reach past its bottom.
    label(root, QStringLiteral("low"), {10, 300, 200, 8});
    stage.settle();
    const QStringList faults = uitest::clippedLabels(root);
    // The faults come in tree order: the pill was added before "low".
    ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("inPill")) &&
                faults[0].contains(QStringLiteral("cut by pill")))
        << faults[0].toStdString();
    // "(low" matches the describe() text inside the quoted fault's parentheses.
    EXPECT_TRUE(faults[1].contains(QStringLiteral("(low"))) << faults[1].toStdString();
}

TEST(Keyboard, TabScrollsAControlBeyondAScrollViewsEdgeIntoView) {
    Board b;
    auto* scroller = new platform::ScrollView(b.screen->view());
    scroller->setObjectName(QStringLiteral("row"));
    scroller->setPosition({0, 780});
    scroller->setSize({390, 50});
    // The content is 1000 wide inside a 390-wide viewport, so far0, far1 and far2 sit at x 20, 420
    // and 820; far2 starts beyond the visible edge.
    scroller->setContentSize({1000, 50});
    QList<View*> far;
    for (int i = 0; i < 3; ++i) {
        auto* chip = new View();
        chip->setObjectName(QStringLiteral("far%1").arg(i));
        chip->setPosition({20.0 + i * 400, 5});
        chip->setSize({100, 40});
        chip->addGestureRecognizer(new platform::TapGestureRecognizer([](platform::GestureRecognizer*) {}));
        scroller->addSubview(chip);
        far << chip;
    }
    // One window-sized pager page to the right, moved there without a viewport: out of reach.
    auto* offPage = b.tappable(QStringLiteral("offPage"), {400, 20, 100, 40}, QStringLiteral("Elsewhere"));
    b.stage.settle();
    const QList<QQuickItem*> chain = b.keyboard->focusChain();
    EXPECT_FALSE(chain.contains(offPage));
    ASSERT_TRUE(chain.contains(far[2]));
    while (b.focused() != QStringLiteral("far2"))
        b.key(Qt::Key_Tab);
    // Reaching far2 by Tab must scroll it inside the window; the offset stays positive and within
    // the 610 the content allows.
    const QRectF shown = far[2]->mapRectToScene(QRectF(0, 0, 100, 40));
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), 390);
    EXPECT_GT(scroller->contentOffset().x(), 0);
    EXPECT_LE(scroller->contentOffset().x(), 1000 - 390);
}
