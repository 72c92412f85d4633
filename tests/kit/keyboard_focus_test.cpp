// The kit by keyboard: Enter presses the focused button of every kind, and a dialog's main button;
// Ctrl+Enter presses a form's one action; a control reached by Tab (a button, a scroll area, a
// list, a link...) wears the accent ring and one clicked does not; a press anywhere in a decorated field's
// box focuses its editor.
#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/pressable.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace {

// The clicks of each button watched.
struct Clicks {
    void watch(QAbstractButton* button)
    {
        QObject::connect(button, &QAbstractButton::clicked, button, [this, button] { ++counts[button]; });
    }
    int of(const QAbstractButton* button) const { return counts.value(button); }
    QHash<const QAbstractButton*, int> counts;
};

// Whether the pixels just inside `widget`'s left edge, half way down, are the theme's primary colour.
bool wearsRing(QWidget* widget)
{
    const QImage image = widget->window()->grab().toImage();
    const QPoint at = widget->mapTo(widget->window(), QPoint(1, widget->height() / 2));
    const QColor seen = image.pixelColor(at * image.devicePixelRatio());
    const QColor accent = appThemeOf(widget).scheme.primary;
    return qAbs(seen.red() - accent.red()) < 40 && qAbs(seen.green() - accent.green()) < 40 &&
           qAbs(seen.blue() - accent.blue()) < 40;
}

} // namespace

TEST(KeyboardFocus, EnterPressesTheFocusedButtonOfEveryKindAndLeavesACheckBox)
{
    Clicks clicks;
    auto window = test::themedWindow(480, 320);
    auto* layout = new QVBoxLayout(window.get());
    struct Case {
        const char* name;
        QAbstractButton* button;
    };
    auto* tool = new QToolButton(window.get());
    tool->setText(QStringLiteral("返回"));
    auto* pressable = new Pressable(window.get());
    pressable->setMinimumSize(100, 30);
    const QList<Case> cases{
        {"filled", createAppButton(AppButtonStyle::filled, QStringLiteral("提交"), window.get())},
        {"text", createAppButton(AppButtonStyle::text, QStringLiteral("取消"), window.get())},
        {"tool", tool},
        {"pressable", pressable},
    };
    for (const Case& c : cases) {
        layout->addWidget(c.button);
        clicks.watch(c.button);
    }
    auto* check = new QCheckBox(QStringLiteral("同意"), window.get());
    layout->addWidget(check);
    test::drainEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->setFocus(Qt::TabFocusReason);
        test::pressKey(c.button, Qt::Key_Return);
        EXPECT_EQ(clicks.of(c.button), 1) << "Return";
        test::pressKey(c.button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks.of(c.button), 2) << "Enter of the keypad";
        test::pressKey(c.button, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(clicks.of(c.button), 2) << "Shift+Return is another key";
    }
    check->setFocus(Qt::TabFocusReason);
    test::pressKey(check, Qt::Key_Return);
    EXPECT_FALSE(check->isChecked()) << "a check box keeps to Space";
}

TEST(KeyboardFocus, TheRingShowsOnAControlReachedByTabNotOnOneClicked)
{
    auto window = test::themedWindow(480, 240);
    auto* layout = new QVBoxLayout(window.get());
    auto* field = new QLineEdit(window.get());
    auto* button = createAppButton(AppButtonStyle::outlined, QStringLiteral("导出"), window.get());
    auto* pressable = new Pressable(window.get());
    pressable->setMinimumSize(200, 40);
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(pressable);
    test::drainEvents();
    field->setFocus(Qt::TabFocusReason);

    test::pressKey(field, Qt::Key_Tab, QStringLiteral("\t"));
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(wearsRing(button)) << "a kit button reached by Tab";
    EXPECT_FALSE(wearsRing(pressable));

    test::pressKey(button, Qt::Key_Tab, QStringLiteral("\t"));
    ASSERT_EQ(QApplication::focusWidget(), pressable);
    EXPECT_TRUE(wearsRing(pressable)) << "a pressable reached by Tab";
    EXPECT_FALSE(wearsRing(button)) << "the ring leaves with the focus";
    test::expectScreenSaved(window.get(), QStringLiteral("kit_focus_ring"));

    button->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(wearsRing(button)) << "a click shows no ring";
    EXPECT_FALSE(wearsRing(pressable));
}

// The stops that are not buttons wear the ring when Tab brings the focus, not after a click: a
// scroll area, a list, a text to read, a label's link, a slider. A text field being typed in keeps
// its own look.
TEST(KeyboardFocus, OtherStopsReachedByTabWearTheRingToo)
{
    auto window = test::themedWindow(480, 640);
    auto* layout = new QVBoxLayout(window.get());
    auto* area = new QScrollArea(window.get());
    area->setWidget(new QLabel(QStringLiteral("很长的内容")));
    auto* list = new QListWidget(window.get());
    list->addItems({QStringLiteral("发言人 1"), QStringLiteral("发言人 2")});
    auto* reading = new QTextBrowser(window.get());
    reading->setPlainText(QStringLiteral("服务条款"));
    auto* link = new QLabel(QStringLiteral("<a href=\"mailto:a@b.example\">联系我们</a>"), window.get());
    link->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse);
    link->setMinimumHeight(24);
    auto* slider = new QSlider(Qt::Horizontal, window.get());
    auto* typing = new QPlainTextEdit(window.get());
    const struct {
        const char* name;
        QWidget* widget;
        bool ring;
    } cases[] = {{"scroll area", area, true}, {"list", list, true},     {"text to read", reading, true},
                 {"link label", link, true},  {"slider", slider, true}, {"text being typed", typing, false}};
    for (const auto& c : cases) {
        layout->addWidget(c.widget);
    }
    test::drainEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        EXPECT_EQ(wearsRing(c.widget), c.ring) << "reached by Tab";
        window->setFocus(Qt::OtherFocusReason);
        test::drainEvents();
        EXPECT_FALSE(wearsRing(c.widget)) << "the ring leaves with the focus";
        c.widget->setFocus(Qt::MouseFocusReason);
        test::drainEvents();
        EXPECT_FALSE(wearsRing(c.widget)) << "a click shows no ring";
    }
}

namespace {

// A scroll area, resizing its content, whose content column holds `widgets`.
QScrollArea* scrollAreaOf(const QList<QWidget*>& widgets, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    for (QWidget* widget : widgets) {
        column->addWidget(widget);
    }
    area->setWidget(content);
    return area;
}

// A part of a window that keeps its Tab in the reading order of `regions`.
class ReadingScope : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool focusNextPrevChild(bool next) override
    {
        return focusNextInReadingOrder(this, next) || QWidget::focusNextPrevChild(next);
    }
};

void pressBacktab(QWidget* target)
{
    test::pressKey(target, Qt::Key_Backtab, Qt::ShiftModifier);
}

} // namespace

// A scroll area round controls (a page's or a panel's frame) is passed over by Tab and Shift+Tab,
// with no ring: the focus goes on to its first control or back past it. One round a text to read
// stays a stop with the ring, so its keys scroll it, until its content holds a control; and a page
// keeping its own reading order keeps it through the frame.
TEST(KeyboardFocus, TabPassesOverAScrollAreaRoundControlsNotOneRoundAText)
{
    auto window = test::themedWindow(480, 640);
    auto* layout = new QVBoxLayout(window.get());
    auto* before = createAppButton(AppButtonStyle::outlined, QStringLiteral("新会议"), window.get());
    auto* first = createAppButton(AppButtonStyle::outlined, QStringLiteral("导入音频"), window.get());
    auto* last = new QLineEdit(window.get());
    auto* frame = scrollAreaOf({new QLabel(QStringLiteral("最近会议")), first, last}, window.get());
    // A text to read, a stop of its own, which takes the Page keys without scrolling the area;
    // above it a button shown once the whole text has come.
    auto* text = new QTextBrowser;
    text->setPlainText(QStringLiteral("服务条款的正文"));
    auto* more = createAppButton(AppButtonStyle::text, QStringLiteral("查看全文"));
    auto* reading = scrollAreaOf({more, text}, window.get());
    more->hide();
    auto* after = createAppButton(AppButtonStyle::outlined, QStringLiteral("设置"), window.get());
    for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(frame),
                            static_cast<QWidget*>(reading), static_cast<QWidget*>(after)}) {
        layout->addWidget(widget);
    }
    test::drainEvents();

    before->setFocus(Qt::TabFocusReason);
    test::pressKey(before, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab goes on into the frame";
    EXPECT_FALSE(wearsRing(frame)) << "no ring round the frame";
    test::pressKey(first, Qt::Key_Tab, QStringLiteral("\t"));
    test::pressKey(last, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), reading) << "the area round a text to read is a stop";
    EXPECT_TRUE(wearsRing(reading));
    test::pressKey(reading, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), text);
    pressBacktab(text);
    EXPECT_EQ(QApplication::focusWidget(), reading);
    pressBacktab(reading);
    EXPECT_EQ(QApplication::focusWidget(), last);
    pressBacktab(last);
    pressBacktab(first);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Shift+Tab goes back past the frame";
    EXPECT_FALSE(wearsRing(frame));

    // The text's area shows a control later: from then on Tab passes over it too.
    more->show();
    test::drainEvents();
    last->setFocus(Qt::TabFocusReason);
    test::pressKey(last, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), more);
    EXPECT_FALSE(wearsRing(reading));
    // A click on the area's background still gives it the focus, for the wheel and Page keys.
    frame->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), frame);

    // A frame inside a part kept in reading order: the panel below comes first, then the frame.
    auto* scope = new ReadingScope(window.get());
    auto* row = new QVBoxLayout(scope);
    auto* inFrame = createAppButton(AppButtonStyle::outlined, QStringLiteral("添加发言人"));
    auto* scopedFrame = scrollAreaOf({inFrame}, scope);
    auto* panel = createAppButton(AppButtonStyle::outlined, QStringLiteral("暂停"), scope);
    row->addWidget(scopedFrame);
    row->addWidget(panel);
    layout->addWidget(scope);
    keepReadingOrder(scope, [panel, scopedFrame] { return QList<QWidget*>{panel, scopedFrame}; });
    test::drainEvents();
    panel->setFocus(Qt::TabFocusReason);
    test::pressKey(panel, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), inFrame) << "the frame's control, after the panel";
    pressBacktab(inFrame);
    EXPECT_EQ(QApplication::focusWidget(), panel) << "back past the frame, to the panel";
}

TEST(KeyboardFocus, EnterInADialogPressesItsMainButtonAndCtrlEnterAFormsAction)
{
    Clicks clicks;
    auto window = test::themedWindow(640, 400);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* name = new QLineEdit(body);
    auto* notes = new QPlainTextEdit(body);
    column->addWidget(name);
    column->addWidget(notes);
    auto* card = new DialogCard(QStringLiteral("重命名"), body, window.get());
    QPushButton* cancel = createAppButton(AppButtonStyle::text, QStringLiteral("取消"));
    QPushButton* save = createAppButton(AppButtonStyle::filled, QStringLiteral("保存"));
    card->addButton(cancel);
    card->addButton(save);
    clicks.watch(cancel);
    clicks.watch(save);
    card->setGeometry(20, 20, 560, 320);
    card->show();
    test::drainEvents();

    name->setFocus(Qt::TabFocusReason);
    test::pressKey(name, Qt::Key_Return);
    EXPECT_EQ(clicks.of(save), 1) << "Enter in a one-line field";
    card->setFocus(Qt::OtherFocusReason);
    test::pressKey(card, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.of(save), 2) << "Enter on the dialog itself";
    cancel->setFocus(Qt::TabFocusReason);
    test::pressKey(cancel, Qt::Key_Return);
    EXPECT_EQ(clicks.of(cancel), 1) << "Enter on another button presses that one";
    EXPECT_EQ(clicks.of(save), 2);
    notes->setFocus(Qt::TabFocusReason);
    test::pressKey(notes, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(clicks.of(save), 2) << "Enter in a multi-line field starts a line";
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n"));

    pressOnCtrlEnter(save, {notes});
    test::pressKey(notes, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.of(save), 3) << "Ctrl+Enter in the form's field";
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n")) << "and no line break typed";
    save->setEnabled(false);
    test::pressKey(notes, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.of(save), 3) << "an action that cannot be pressed now";
}

TEST(KeyboardFocus, APressAnywhereInTheFieldsBoxFocusesItsEditor)
{
    auto window = test::themedWindow(480, 320);
    auto* layout = new QVBoxLayout(window.get());
    auto* phone = new QLineEdit(window.get());
    phone->setObjectName(QStringLiteral("phone"));
    InputDecoration withPrefix = formFieldDecoration(window.get(), QStringLiteral("请输入手机号"), QString());
    withPrefix.prefix = QStringLiteral("+86");
    auto* phoneBox = new DecoratedField(phone, withPrefix, window.get());
    auto* terms = new QLineEdit(window.get());
    terms->setObjectName(QStringLiteral("terms"));
    InputDecoration wrapping = formFieldDecoration(
        window.get(),
        QStringLiteral("输入后按回车添加，如：张总、AI、KPI，多个词语之间用逗号隔开，每个词语不超过二十个字"),
        QString());
    wrapping.hintWraps = true;
    auto* termsBox = new DecoratedField(terms, wrapping, window.get());
    termsBox->setFixedWidth(240);
    auto* other = new QLineEdit(window.get());
    layout->addWidget(phoneBox);
    layout->addWidget(termsBox);
    layout->addWidget(other);
    test::drainEvents();
    ASSERT_NE(phoneBox->prefixLabel(), nullptr);
    ASSERT_NE(termsBox->wrappedHint(), nullptr);
    ASSERT_TRUE(termsBox->wrappedHint()->isVisible());

    struct Case {
        const char* name;
        QWidget* target;
        QPoint at;
        QLineEdit* editor;
    };
    QLabel* hint = termsBox->wrappedHint();
    const QList<Case> cases{
        {"top left padding", phoneBox, QPoint(3, 3), phone},
        {"bottom padding", phoneBox, QPoint(phoneBox->width() / 2, phoneBox->height() - 3), phone},
        {"the prefix", phoneBox->prefixLabel(), phoneBox->prefixLabel()->rect().center(), phone},
        {"the wrapped hint's second line", termsBox,
         hint->mapTo(termsBox, QPoint(hint->width() / 2, hint->height() - 4)), terms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->setFocus(Qt::OtherFocusReason);
        // As the window delivers a press: to the topmost widget there that takes mouse events.
        QWidget* top = c.target->window()->childAt(c.target->mapTo(c.target->window(), c.at));
        ASSERT_NE(top, nullptr);
        test::click(top, top->mapFrom(c.target->window(), c.target->mapTo(c.target->window(), c.at)));
        EXPECT_EQ(QApplication::focusWidget(), c.editor);
    }
}

// A focused button turned off while it works (导出, 测试连接...) does not throw the focus to its
// neighbour, where the next Enter would press something else: the focus waits, and the button has
// it back, with its ring, when it is on again. A user who moved the focus meanwhile keeps it there.
TEST(KeyboardFocus, ABusyButtonHasTheFocusBackWhenItIsOnAgain)
{
    auto window = test::themedWindow(480, 240);
    auto* layout = new QVBoxLayout(window.get());
    auto* busy = createAppButton(AppButtonStyle::outlined, QStringLiteral("导出"), window.get());
    auto* neighbour = createAppButton(AppButtonStyle::filled, QStringLiteral("新会议"), window.get());
    auto* field = new QLineEdit(window.get());
    layout->addWidget(busy);
    layout->addWidget(neighbour);
    layout->addWidget(field);
    test::drainEvents();
    Clicks clicks;
    clicks.watch(neighbour);

    for (const bool byTab : {true, false}) {
        SCOPED_TRACE(byTab ? "reached by Tab" : "clicked");
        field->setFocus(Qt::MouseFocusReason);
        busy->setFocus(byTab ? Qt::TabFocusReason : Qt::MouseFocusReason);
        busy->setEnabled(false);
        test::drainEvents();
        EXPECT_NE(QApplication::focusWidget(), neighbour) << "the focus went to the neighbour";
        test::pressKey(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(clicks.of(neighbour), 0) << "Enter while it works pressed the neighbour";
        busy->setEnabled(true);
        test::drainEvents();
        EXPECT_EQ(QApplication::focusWidget(), busy);
        EXPECT_EQ(wearsRing(busy), byTab) << "the ring as before";
    }

    busy->setFocus(Qt::TabFocusReason);
    busy->setEnabled(false);
    test::drainEvents();
    field->setFocus(Qt::MouseFocusReason);
    busy->setEnabled(true);
    test::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the user's move is kept";
}
