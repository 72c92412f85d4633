// Every route by keyboard alone, at the smallest window: each control a user can click is reached by
// Tab, the Tab order follows the reading order within a column, Enter presses the focused button,
// and a dialog keeps the first Tab inside itself. Routes with content too (a live meeting with its
// finals, a finished meeting's transcript rows, action items): every list of painted rows is a Tab
// stop whose rows the arrows go through, and a screen reader reads it as a named list of named
// items with their painted buttons.
#include "capture/premeeting/pre_meeting_draft.h"
#include "content_routes.h"
#include "core/bridge_test_support.h"
#include "kit/confirm_dialog.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/pressable.h"
#include "platform/async/detach.h"
#include "shared/live/meeting_controller.h"
#include "shared/speakers/speakers_controller.h"
#include "shell/legal/legal_document_page.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "support/harness.h"
#include "support/routes_test_support.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace norvale;
using namespace norvale::shell;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 600;

// How a widget is called in a failure: its key, else its class and accessible name or text.
QString describe(const QWidget* widget)
{
    if (widget == nullptr) {
        return QStringLiteral("(none)");
    }
    QString text = widget->objectName();
    if (text.isEmpty()) {
        text = QString::fromLatin1(widget->metaObject()->className());
        QString name = widget->accessibleName();
        if (name.isEmpty()) {
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                name = button->text();
            } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
                name = field->placeholderText();
            }
        }
        if (!name.isEmpty()) {
            text += QStringLiteral(" \"") + name + QStringLiteral("\"");
        }
        for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) {
                text += QStringLiteral(" in ") + w->objectName();
                break;
            }
        }
    }
    return text;
}

// Inside a field, a spin box or a combo box (a line edit's clear button), or a scroll bar: part of
// another control, reached with it.
bool isPartOfAnother(const QWidget* widget, const QWidget* top)
{
    if (qobject_cast<const QScrollBar*>(widget) != nullptr) {
        return true;
    }
    for (const QWidget* w = widget->parentWidget(); w != nullptr && w != top; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
            qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr) {
            return true;
        }
    }
    return false;
}

bool isClickable(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr ||
        qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
        qobject_cast<const QComboBox*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        return !field->isReadOnly();
    }
    if (const auto* field = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !field->isReadOnly();
    }
    if (const auto* field = qobject_cast<const QTextEdit*>(widget)) {
        return !field->isReadOnly();
    }
    return false;
}

// The controls of `top` a user can see and click now.
QList<QWidget*> clickableWidgets(QWidget* top)
{
    QList<QWidget*> found;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->isEnabled() && !widget->size().isEmpty() && isClickable(widget) &&
            !isPartOfAnother(widget, top) && !platform::isRetiredPage(widget)) {
            bool inRetiredPage = false;
            for (const QWidget* w = widget; w != nullptr && w != top; w = w->parentWidget()) {
                inRetiredPage = inRetiredPage || platform::isRetiredPage(w);
            }
            if (!inRetiredPage) {
                found << widget;
            }
        }
    }
    return found;
}

// Where a control sits in reading order: its region (title bar, sidebar or page), the scrolled
// content it lies in, and its rectangle there.
struct Placement {
    QPointer<QWidget> widget;
    QString region;
    const QWidget* content = nullptr;
    QRect rect;
};

Placement placementOf(QWidget* widget, QWidget* top)
{
    Placement placement{widget, QStringLiteral("page"), top, QRect()};
    for (QWidget* w = widget->parentWidget(); w != nullptr && w != top; w = w->parentWidget()) {
        const QString key = w->objectName();
        if (key == QLatin1String("window-title-bar") || key == QLatin1String("app-sidebar")) {
            placement.region = key;
        }
        if (placement.content == top) {
            if (auto* area = qobject_cast<QScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget()
                                                                          : nullptr);
                area != nullptr && area->widget() == w) {
                placement.content = w;
            }
        }
    }
    placement.rect =
        QRect(widget->mapTo(const_cast<QWidget*>(placement.content), QPoint(0, 0)), widget->size());
    return placement;
}

// Whether `stop` is a scroll area round controls Tab reaches on their own: a frame round the page
// or a panel, a stop with nothing to do there. One round nothing but a text to read (a legal
// page's) is where the Page keys scroll the text.
bool isFrameRoundControls(const QWidget* stop)
{
    const auto* area = qobject_cast<const QScrollArea*>(stop);
    if (area == nullptr || area->widget() == nullptr) {
        return false;
    }
    const QList<QWidget*> inside = area->widget()->findChildren<QWidget*>();
    return std::any_of(inside.cbegin(), inside.cend(), [stop](const QWidget* w) {
        const auto* text = qobject_cast<const QTextEdit*>(w);
        return w->isVisibleTo(stop->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               w->focusProxy() == nullptr && (text == nullptr || !text->isReadOnly());
    });
}

struct FocusWalk {
    QList<Placement> order;
    // The control that kept the focus on Tab, if one did.
    QPointer<QWidget> trapped;
    // The stops that were a frame round controls, when the focus was on them.
    QStringList frames;
};

void pressTab(QWidget* top, bool forward = true)
{
    QWidget* focused = QApplication::focusWidget();
    QWidget* target = focused != nullptr ? focused : top;
    if (forward) {
        test::pressKey(target, Qt::Key_Tab, QStringLiteral("\t"));
    } else {
        test::pressKey(target, Qt::Key_Backtab, Qt::ShiftModifier);
    }
}

// Presses Tab (Shift+Tab unless `forward`) from the window's start until the focus comes round
// again (or stays put), calling `atEachStop` with each new stop while it has the focus.
FocusWalk walkTab(QWidget* top, const std::function<void(QWidget*)>& atEachStop = {}, bool forward = true)
{
    // A label's links take a Tab each before the focus moves on.
    constexpr int kTabsInOneControl = 8;
    FocusWalk walk;
    top->setFocus(Qt::OtherFocusReason);
    QWidget* first = nullptr;
    for (int step = 0; step < 400; ++step) {
        QWidget* before = QApplication::focusWidget();
        pressTab(top, forward);
        for (int again = 1; again < kTabsInOneControl && QApplication::focusWidget() == before; ++again) {
            pressTab(top, forward);
        }
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr) {
            break;
        }
        if (now == before) {
            walk.trapped = now;
            break;
        }
        if (now == first) {
            break;
        }
        if (first == nullptr) {
            first = now;
        }
        walk.order << placementOf(now, top);
        if (isFrameRoundControls(now)) {
            walk.frames << describe(now);
        }
        if (atEachStop) {
            atEachStop(now);
        }
    }
    return walk;
}

// Whether Tab reached `widget`, its focus proxy or something inside it; for a radio button or a
// button of an exclusive group, the button of its group that holds the group's place (the arrow
// keys move within a group).
bool reached(const FocusWalk& walk, const QWidget* widget)
{
    const auto* radio = qobject_cast<const QRadioButton*>(widget);
    for (const Placement& p : walk.order) {
        if (p.widget == nullptr) {
            continue;
        }
        if (p.widget == widget || widget->focusProxy() == p.widget || widget->isAncestorOf(p.widget)) {
            return true;
        }
        if (const auto* other = qobject_cast<const QRadioButton*>(p.widget.data());
            radio != nullptr && other != nullptr && radio->autoExclusive() &&
            other->parentWidget() == radio->parentWidget()) {
            return true;
        }
        // The same for the buttons of an exclusive group (the segments of a tab bar).
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
            button != nullptr && button->group() != nullptr && button->group()->exclusive() &&
            button->group()->buttons().contains(qobject_cast<QAbstractButton*>(p.widget.data()))) {
            return true;
        }
    }
    return false;
}

// The controls of `controls` that Tab never reached, as a failure names them.
QStringList unreachedBy(const FocusWalk& walk, const QList<QWidget*>& controls)
{
    QStringList unreached;
    for (const QWidget* widget : controls) {
        if (!reached(walk, widget)) {
            unreached << describe(widget);
        }
    }
    return unreached;
}

// The steps that go back up within one column of one region: (from, to).
QStringList stepsAgainstReadingOrder(const FocusWalk& walk)
{
    QStringList steps;
    for (qsizetype i = 1; i < walk.order.size(); ++i) {
        const Placement& from = walk.order.at(i - 1);
        const Placement& to = walk.order.at(i);
        if (from.region != to.region || from.content != to.content) {
            continue;
        }
        const bool sameColumn = from.rect.left() < to.rect.right() && to.rect.left() < from.rect.right();
        if (sameColumn && to.rect.bottom() < from.rect.top()) {
            steps << describe(from.widget) + QStringLiteral(" -> ") + describe(to.widget);
        }
    }
    return steps;
}

// Whether `widget`, focused by Tab, plainly looks different from the same place without the
// focus: a ring, a field's accent border, a row's highlight, changing at least as many pixels as
// half the widget's outline is long. A stop that looks the same, or nearly (a ring the colour of
// the button under it), leaves the user not knowing where the next key goes.
bool showsFocus(QWidget* widget)
{
    const QRect visible = widget->visibleRegion().boundingRect();
    if (visible.isEmpty()) {
        return true; // nothing of it on screen to judge
    }
    QWidget* window = widget->window();
    // The widget and a margin round it: a field's border is drawn by the box around its editor.
    constexpr int kMargin = 24;
    const QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())
                           .adjusted(-kMargin, -kMargin, kMargin, kMargin)
                           .intersected(window->rect());
    const auto grab = [&] { return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32); };
    test::drainEvents(2);
    const QImage focused = grab();
    widget->clearFocus();
    test::drainEvents(2);
    const QImage plain = grab();
    widget->setFocus(Qt::TabFocusReason);
    test::drainEvents(2);
    if (focused.size() != plain.size()) {
        return true;
    }
    constexpr int kPlainlyDifferent = 90; // summed over red, green and blue
    qsizetype changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(focused.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        for (int x = 0; x < focused.width(); ++x) {
            if (qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x])) +
                    qAbs(qBlue(a[x]) - qBlue(b[x])) >=
                kPlainlyDifferent) {
                ++changed;
            }
        }
    }
    return changed >=
           std::min(visible.width(), widget->width()) + std::min(visible.height(), widget->height());
}

// Neither Tab nor Shift+Tab stops on a frame round controls (`walk` went forward already): the
// focus goes on to the frame's first control, or back past it.
void expectNoFrameStops(QWidget* top, const FocusWalk& walk)
{
    EXPECT_TRUE(walk.frames.isEmpty())
        << "Tab stops on a frame round controls: " << walk.frames.join(QStringLiteral("; ")).toStdString();
    const FocusWalk back = walkTab(top, {}, false);
    EXPECT_TRUE(back.frames.isEmpty()) << "Shift+Tab stops on a frame round controls: "
                                       << back.frames.join(QStringLiteral("; ")).toStdString();
}

// The legal pages show their documents (from the bundle's assets) while one lives.
struct LegalTexts {
    LegalTexts() { shell::setAppAssetRoot(test::dataDir()); }
    ~LegalTexts() { shell::setAppAssetRoot(QString()); }
    LegalTexts(const LegalTexts&) = delete;
    LegalTexts& operator=(const LegalTexts&) = delete;
};

QCoro::Task<> ignoreAnswer(QCoro::Task<std::optional<bool>> task)
{
    co_await std::move(task);
}

struct RouteCase {
    QString location;
    bool signedIn = true;
};

class KeyboardReach : public ::testing::TestWithParam<RouteCase> {};

} // namespace

TEST_P(KeyboardReach, EveryControlByTabInReadingOrderEnterAndTheDialogsFirstTab)
{
    const RouteCase& route = GetParam();
    const LegalTexts legalTexts;
    test::AppRouterRig rig;
    test::content_routes::listTwoMeetings(rig);
    rig.setFlags(route.signedIn, route.signedIn, route.signedIn);
    platform::Router& router = rig.start(kWidth, kHeight);
    router.go(route.location);
    test::drainEvents(10);
    QWidget* top = rig.window.get();

    const FocusWalk walk = walkTab(top);
    EXPECT_EQ(walk.trapped, nullptr) << "Tab stays in " << describe(walk.trapped).toStdString();
    expectNoFrameStops(top, walk);
    const QStringList unreached = unreachedBy(walk, clickableWidgets(top));
    EXPECT_TRUE(unreached.isEmpty()) << "never reached by Tab: "
                                     << unreached.join(QStringLiteral("; ")).toStdString();
    const QStringList backwards = stepsAgainstReadingOrder(walk);
    EXPECT_TRUE(backwards.isEmpty()) << "Tab goes up: " << backwards.join(QStringLiteral("; ")).toStdString();

    // A dialog over the page takes the first Tab into itself.
    platform::detach(QStringLiteral("test"),
                     ignoreAnswer(kit::showConfirmDialog(router.currentPage(), QStringLiteral("确定"),
                                                         QStringLiteral("内容"), QStringLiteral("标题"))));
    test::drainEvents();
    auto* overlay = rig.find(QStringLiteral("app-modal-overlay"));
    ASSERT_NE(overlay, nullptr);
    pressTab(overlay);
    EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()))
        << "the first Tab went to " << describe(QApplication::focusWidget()).toStdString();
    test::pressKey(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : overlay,
                   Qt::Key_Escape);
    EXPECT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("app-modal-overlay")) == nullptr; }));

    // Enter presses the first button of the page that Tab reaches (a check box or a switch keeps to
    // Space).
    for (const Placement& p : walk.order) {
        auto* button = qobject_cast<QAbstractButton*>(p.widget.data());
        if (button == nullptr || button->isCheckable() || p.region != QLatin1String("page") ||
            !button->isVisible()) {
            continue;
        }
        SCOPED_TRACE(describe(button).toStdString());
        button->setFocus(Qt::TabFocusReason);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, top, [&clicks] { ++clicks; });
        test::pressKey(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 1) << "Enter on the focused button";
        break;
    }
    test::drainEvents(5);
}

TEST_P(KeyboardReach, EveryTabStopShowsTheFocus)
{
    const RouteCase& route = GetParam();
    test::AppRouterRig rig;
    const qint64 now = rig.clock->now().toMSecsSinceEpoch();
    core::MeetingSummary meeting;
    meeting.id = QStringLiteral("m-1");
    meeting.title = QStringLiteral("周会");
    meeting.status = core::MeetingStatus::ended;
    meeting.startedAt = now - 3'600'000;
    rig.port->on(&core::ApiPort::listMeetings).reply(QList<core::MeetingSummary>{meeting});
    rig.setFlags(route.signedIn, route.signedIn, route.signedIn);
    platform::Router& router = rig.start(kWidth, kHeight);
    router.go(route.location);
    test::drainEvents(10);
    QWidget* top = rig.window.get();

    QStringList unseen;
    walkTab(top, [&](QWidget* stop) {
        if (!showsFocus(stop)) {
            unseen << describe(stop);
        }
    });
    EXPECT_TRUE(unseen.isEmpty()) << "Tab stops that look the same with and without the focus: "
                                  << unseen.join(QStringLiteral("; ")).toStdString();
    test::drainEvents(5);
}

// Tab round a dialog: every stop inside it shows that it has the focus (the card holding the
// dialog's keys is no stop of its own).
TEST(KeyboardReach, EveryTabStopOfADialogShowsTheFocus)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(kWidth, kHeight);
    router.go(locations::home);
    test::drainEvents(10);
    platform::detach(QStringLiteral("test"),
                     ignoreAnswer(kit::showConfirmDialog(router.currentPage(), QStringLiteral("确定"),
                                                         QStringLiteral("内容"), QStringLiteral("标题"))));
    test::drainEvents();
    auto* overlay = rig.find(QStringLiteral("app-modal-overlay"));
    ASSERT_NE(overlay, nullptr);
    QStringList unseen;
    QList<QWidget*> stops;
    for (int step = 0; step < 20; ++step) {
        pressTab(overlay);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(overlay->isAncestorOf(now)) << describe(now).toStdString();
        if (stops.contains(now)) {
            break;
        }
        stops << now;
        if (!showsFocus(now)) {
            unseen << describe(now);
        }
    }
    EXPECT_GE(stops.size(), 2) << "the dialog's two buttons";
    EXPECT_TRUE(unseen.isEmpty()) << "Tab stops that look the same with and without the focus: "
                                  << unseen.join(QStringLiteral("; ")).toStdString();
    test::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("app-modal-overlay")) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoute, KeyboardReach,
    ::testing::Values(RouteCase{locations::onboarding, false}, RouteCase{locations::auth, false},
                      RouteCase{locations::terms}, RouteCase{locations::home}, RouteCase{locations::meetings},
                      RouteCase{locations::todos}, RouteCase{QStringLiteral("/postmeeting/m-1")},
                      RouteCase{locations::preMeeting}, RouteCase{locations::importing},
                      RouteCase{locations::qa}, RouteCase{locations::settingsGeneral},
                      RouteCase{locations::settingsData}, RouteCase{locations::settingsAccount},
                      RouteCase{locations::settingsFeedback}, RouteCase{locations::settingsAbout},
                      RouteCase{locations::settingsAccountDeletion}, RouteCase{locations::settingsRecordings},
                      RouteCase{locations::settingsMigration}, RouteCase{locations::settingsNetwork}),
    [](const ::testing::TestParamInfo<RouteCase>& info) {
        QString name = info.param.location;
        name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
        return name.mid(1).toStdString();
    });

// A page with a form opens with the focus on its first field; one without leaves it on the page.
TEST(KeyboardReach, APageOpensOnItsFirstField)
{
    struct Case {
        QString location;
        bool signedIn;
        QString focused;
    };
    const QList<Case> cases = {
        {locations::auth, false, QStringLiteral("login-phone")},
        {locations::preMeeting, true, QStringLiteral("pre-meeting-title")},
        {locations::settingsFeedback, true, QStringLiteral("feedback-description")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        test::AppRouterRig rig;
        rig.setFlags(c.signedIn, c.signedIn, c.signedIn);
        platform::Router& router = rig.start(kWidth, kHeight);
        router.go(c.location);
        EXPECT_TRUE(test::runUntil([&] {
            const QWidget* focused = QApplication::focusWidget();
            return focused != nullptr && focused->objectName() == c.focused;
        })) << "the focus is on "
            << describe(QApplication::focusWidget()).toStdString();
        auto* field = rig.find(c.focused);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        test::drainEvents(5);
    }
}

// Ctrl+Enter in a field of a form with one action presses that action, once.
TEST(KeyboardReach, CtrlEnterPressesTheOneActionOfAForm)
{
    struct Case {
        const char* what;
        QString location;
        bool signedIn;
        QString opener; // clicked first to open the form, if any
        QList<std::pair<QString, QString>> typed;
        QString field;
        QString action;
    };
    const QString phone = QStringLiteral("login-phone");
    const QString code = QStringLiteral("login-code");
    const QString first = QStringLiteral("export-pw1");
    const QString second = QStringLiteral("export-pw2");
    const QList<Case> cases = {
        {"sign-in",
         locations::auth,
         false,
         QString(),
         {{phone, QStringLiteral("13800138000")}, {code, QStringLiteral("123456")}},
         code,
         QStringLiteral("login-submit")},
        {"proxy dialog",
         locations::auth,
         false,
         QStringLiteral("page-proxy-entry"),
         {},
         QStringLiteral("proxy-panel-host"),
         QStringLiteral("proxy-panel-save")},
        {"backup password",
         locations::settingsMigration,
         true,
         QStringLiteral("migration-export"),
         {{first, QStringLiteral("secret-42")}, {second, QStringLiteral("secret-42")}},
         second,
         QStringLiteral("export-start")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        rig.setFlags(c.signedIn, c.signedIn, c.signedIn);
        rig.port->on(&core::ApiPort::proxyConfigGet)
            .reply(core::ProxyConfig{core::ProxyMode::off, QString(), 0});
        platform::Router& router = rig.start(kWidth, kHeight);
        router.go(c.location);
        test::drainEvents();
        if (!c.opener.isEmpty()) {
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.opener); }));
            test::click(rig.find(c.opener));
        }
        for (const auto& [key, text] : c.typed) {
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(key); })) << key.toStdString();
            QWidget* field = rig.find(key);
            field->setFocus(Qt::TabFocusReason);
            for (const QChar ch : text) {
                test::pressKey(field, Qt::Key_unknown, QString(ch));
            }
        }
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.field); }));
        auto* action = rig.find<QAbstractButton>(c.action);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(test::runUntil([&] { return action->isEnabled(); })) << "the action stays off";
        int clicks = 0;
        QObject::connect(action, &QAbstractButton::clicked, rig.window.get(), [&clicks] { ++clicks; });
        QWidget* field = rig.find(c.field);
        field->setFocus(Qt::TabFocusReason);
        test::pressKey(field, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
        EXPECT_EQ(clicks, 1) << "Ctrl+Enter in " << c.field.toStdString();
        EXPECT_TRUE(rig.port->settle());
        test::drainEvents(5);
    }
}

namespace {

using test::content_routes::ContentCase;
using test::content_routes::contentCases;

class KeyboardReachWithContent : public ::testing::TestWithParam<ContentCase> {};

bool hasChineseText(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The lists of rows `top` shows now, painted by a delegate.
QList<QAbstractItemView*> shownRowLists(QWidget* top)
{
    QList<QAbstractItemView*> lists;
    for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
        if (view->isVisible() && view->model() != nullptr && view->model()->rowCount(view->rootIndex()) > 0 &&
            !platform::isRetiredPage(view->window())) {
            lists << view;
        }
    }
    return lists;
}

// What a screen reader would miss of `view`: a list without a name, rows that are not named
// items, painted buttons without a name.
QStringList readerFaults(QAbstractItemView* view)
{
    QStringList faults;
    const QString what = describe(view);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    if (face == nullptr) {
        return {what + QStringLiteral(": nothing to read")};
    }
    if (face->role() != QAccessible::List || !hasChineseText(face->text(QAccessible::Name))) {
        faults << what + QStringLiteral(": not a named list (role %1, name \"%2\")")
                             .arg(int(face->role()))
                             .arg(face->text(QAccessible::Name));
    }
    const int rows = view->model()->rowCount(view->rootIndex());
    if (face->childCount() != rows) {
        faults << what + QStringLiteral(": %1 items for %2 rows").arg(face->childCount()).arg(rows);
    }
    for (int i = 0; i < std::min(face->childCount(), 50); ++i) {
        QAccessibleInterface* item = face->child(i);
        if (item == nullptr || item->role() != QAccessible::ListItem ||
            !hasChineseText(item->text(QAccessible::Name))) {
            faults << what + QStringLiteral(": row %1 is no named item").arg(i);
            continue;
        }
        for (int b = 0; b < item->childCount(); ++b) {
            QAccessibleInterface* button = item->child(b);
            if (button == nullptr || button->role() != QAccessible::Button ||
                !hasChineseText(button->text(QAccessible::Name))) {
                faults << what + QStringLiteral(": a button of row %1 has no name").arg(i);
            }
        }
    }
    return faults;
}

} // namespace

TEST_P(KeyboardReachWithContent, EveryControlAndEveryRowByKeysAndNamedForAScreenReader)
{
    const ContentCase& route = GetParam();
    test::AppRouterRig rig;
    test::content_routes::openContent(rig, route, kWidth, kHeight);
    test::drainEvents(10);
    QWidget* top = rig.window.get();

    // The page that opened has the focus, on its first control if it names one.
    QWidget* page = rig.router->currentPage();
    ASSERT_NE(page, nullptr);
    QWidget* opened = QApplication::focusWidget();
    EXPECT_TRUE(opened != nullptr && (opened == page || page->isAncestorOf(opened)))
        << "the page opened with the focus on " << describe(opened).toStdString();
    if (!route.firstFocus.isEmpty()) {
        EXPECT_EQ(describe(opened), route.firstFocus);
    }

    if (route.rowLists) {
        ASSERT_TRUE(test::runUntil([&] { return !shownRowLists(top).isEmpty(); })) << "no rows shown";
    }
    test::drainEvents(5);
    // With the content in, the focus is still on a control that shows.
    QWidget* loaded = QApplication::focusWidget();
    EXPECT_TRUE(loaded != nullptr && loaded->isVisible())
        << "with the content in, the focus is on " << describe(loaded).toStdString() << ", not shown";
    const QList<QAbstractItemView*> lists = shownRowLists(top);
    const FocusWalk walk = walkTab(top);
    EXPECT_EQ(walk.trapped, nullptr) << "Tab stays in " << describe(walk.trapped).toStdString();
    expectNoFrameStops(top, walk);
    QList<QWidget*> controls = clickableWidgets(top);
    for (QAbstractItemView* view : lists) {
        controls << view;
    }
    const QStringList unreached = unreachedBy(walk, controls);
    EXPECT_TRUE(unreached.isEmpty()) << "never reached by Tab: "
                                     << unreached.join(QStringLiteral("; ")).toStdString();
    // The sidebar, one column, is gone through top to bottom in one run (a control made late, such
    // as the live meeting's card, is not left to the end of the window).
    QStringList sidebarOrder;
    const Placement* above = nullptr;
    bool sidebarLeft = false;
    for (const Placement& p : walk.order) {
        if (p.region != QLatin1String("app-sidebar")) {
            sidebarLeft = sidebarLeft || above != nullptr;
            continue;
        }
        if (above != nullptr && (sidebarLeft || p.rect.bottom() < above->rect.top())) {
            sidebarOrder << describe(above->widget) + QStringLiteral(" -> ") + describe(p.widget);
        }
        above = &p;
    }
    EXPECT_TRUE(sidebarOrder.isEmpty())
        << "the sidebar out of order: " << sidebarOrder.join(QStringLiteral("; ")).toStdString();

    for (QAbstractItemView* view : lists) {
        SCOPED_TRACE(describe(view).toStdString());
        const QStringList faults = readerFaults(view);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        // The arrows go from row to row.
        view->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        test::pressKey(view, Qt::Key_Home);
        const int first = view->currentIndex().row();
        test::pressKey(view, Qt::Key_Down);
        test::drainEvents();
        EXPECT_TRUE(view->currentIndex().isValid() && view->currentIndex().row() == first + 1)
            << "Down went from row " << first << " to " << view->currentIndex().row();
        EXPECT_EQ(QApplication::focusWidget(), view) << "Down left the list";
    }
    test::drainEvents(5);
}

INSTANTIATE_TEST_SUITE_P(RoutesWithContent, KeyboardReachWithContent, ::testing::ValuesIn(contentCases()),
                         [](const ::testing::TestParamInfo<ContentCase>& info) {
                             return std::string(info.param.name);
                         });

// Each settings sub-page (and legal page) by keys: opened by Enter on its row, it has the focus (not
// the title bar); Tab reaches every control on it, and a legal page's text has a stop where Page
// Down scrolls it; Enter on its 返回 gives the focus back to the row, on the page shown again.
TEST(KeyboardReach, EachSettingsSubPageIsOpenedWorkedAndLeftByKeys)
{
    struct Case {
        const char* what;
        QString section;
        QString opener;
        QString page;
        QString back;
        bool textToRead = false;
    };
    const QList<Case> cases = {
        {"recordings", locations::settingsData, QStringLiteral("settings-recording-management"),
         QStringLiteral("page-recording-management"), QStringLiteral("recording-back")},
        {"device migration", locations::settingsData, QStringLiteral("settings-device-migration"),
         QStringLiteral("page-device-migration"), QStringLiteral("settings-app-bar-back")},
        {"account deletion", locations::settingsAccount, QStringLiteral("settings-delete-account"),
         QStringLiteral("page-settings-account-deletion"), QStringLiteral("settings-app-bar-back")},
        {"network proxy", locations::settingsGeneral, QStringLiteral("settings-network-proxy-row"),
         QStringLiteral("page-proxy-settings"), QStringLiteral("proxy-settings-back")},
        {"terms", locations::settingsAbout, QStringLiteral("settings-terms"),
         QStringLiteral("page-legal-terms"), QStringLiteral("legal-back"), true},
        {"privacy", locations::settingsAbout, QStringLiteral("settings-privacy-policy"),
         QStringLiteral("page-legal-privacy"), QStringLiteral("legal-back"), true},
    };
    const LegalTexts legalTexts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        rig.setFlags(true, true, true);
        rig.port->on(&core::ApiPort::proxyConfigGet)
            .reply(core::ProxyConfig{core::ProxyMode::off, QString(), 0});
        platform::Router& router = rig.start(kWidth, kHeight);
        router.go(c.section);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.opener); }));
        QWidget* opener = rig.find(c.opener);
        opener->setFocus(Qt::TabFocusReason);
        test::pressKey(opener, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.page) && router.depth() == 2; }));
        test::drainEvents(5);
        QWidget* page = rig.find(c.page);
        QWidget* opened = QApplication::focusWidget();
        EXPECT_TRUE(opened != nullptr && (opened == page || page->isAncestorOf(opened)))
            << "the focus is on " << describe(opened).toStdString();

        const FocusWalk walk = walkTab(rig.window.get());
        EXPECT_EQ(walk.trapped, nullptr) << "Tab stays in " << describe(walk.trapped).toStdString();
        expectNoFrameStops(rig.window.get(), walk);
        const QStringList unreached = unreachedBy(walk, clickableWidgets(page));
        EXPECT_TRUE(unreached.isEmpty())
            << "never reached by Tab: " << unreached.join(QStringLiteral("; ")).toStdString();
        if (c.textToRead) {
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("legal-markdown")); }));
            QScrollBar* bar = nullptr;
            for (QWidget* w = rig.find(QStringLiteral("legal-markdown")); w != nullptr && bar == nullptr;
                 w = w->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(w)) {
                    bar = area->verticalScrollBar();
                }
            }
            ASSERT_NE(bar, nullptr);
            ASSERT_GT(bar->maximum(), 0) << "the text fits: nothing to scroll";
            const bool scrolls = std::any_of(walk.order.cbegin(), walk.order.cend(), [&](const Placement& p) {
                if (p.widget == nullptr) {
                    return false;
                }
                bar->setValue(0);
                p.widget->setFocus(Qt::TabFocusReason);
                test::pressKey(p.widget, Qt::Key_PageDown);
                return bar->value() > 0;
            });
            EXPECT_TRUE(scrolls) << "no Tab stop where Page Down scrolls the text";
        }

        QWidget* back = rig.find(c.back);
        ASSERT_NE(back, nullptr);
        back->setFocus(Qt::TabFocusReason);
        test::pressKey(back, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(test::runUntil([&] { return router.depth() == 1; }));
        test::drainEvents(5);
        EXPECT_TRUE(opener->isVisible()) << "the page shown again";
        EXPECT_EQ(QApplication::focusWidget(), opener)
            << "after 返回 the focus is on " << describe(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(rig.port->settle());
    }
}

namespace {

// Presses Shift+Tab `count` times from the focus, the stops it goes through.
QList<QWidget*> walkBacktab(int count)
{
    QList<QWidget*> stops;
    for (int step = 0; step < count; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            break;
        }
        test::pressKey(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        stops << QApplication::focusWidget();
    }
    return stops;
}

QString describeAll(const QList<QWidget*>& stops)
{
    QStringList names;
    for (const QWidget* stop : stops) {
        names << describe(stop);
    }
    return names.join(QStringLiteral(" > "));
}

// The steps of `order` between two stops inside `content` that go back up within one column of it,
// both mapped to `content`: what the user sees above comes after what is below it.
QStringList stepsUpWithin(const QList<QWidget*>& order, QWidget* content)
{
    QStringList steps;
    const auto rectOf = [content](const QWidget* w) {
        return QRect(w->mapTo(content, QPoint(0, 0)), w->size());
    };
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QWidget* from = order.at(i - 1);
        const QWidget* to = order.at(i);
        if (from == nullptr || to == nullptr || !content->isAncestorOf(from) || !content->isAncestorOf(to)) {
            continue;
        }
        const QRect a = rectOf(from);
        const QRect b = rectOf(to);
        const bool sameColumn = a.left() < b.right() && b.left() < a.right();
        if (sameColumn && b.bottom() < a.top()) {
            steps << describe(from) + QStringLiteral(" -> ") + describe(to);
        }
    }
    return steps;
}

QList<QWidget*> stopsOf(const FocusWalk& walk)
{
    QList<QWidget*> stops;
    for (const Placement& p : walk.order) {
        stops << p.widget.data();
    }
    return stops;
}

} // namespace

// While the meeting is paused, Shift+Tab goes back through the window the way Tab came: from the
// title bar's 最小化 back to the panel's 结束会议, not to the sidebar's "已暂停" card; and the card,
// made when the meeting started, takes its turn where it stands in the sidebar.
TEST(KeyboardReach, ShiftTabRetracesTabOnTheLivePageWhilePaused)
{
    for (const QSize size : {QSize(1440, 800), QSize(kWidth, kHeight)}) {
        SCOPED_TRACE(size.width());
        test::AppRouterRig rig;
        test::content_routes::listTwoMeetings(rig);
        rig.setFlags(true, true, true);
        rig.port->on(&core::ApiPort::isDriverAlive).reply(true);
        rig.start(size.width(), size.height());
        // As from 开始会议: the page opens, then the meeting starts (the sidebar's card is made), then
        // the speakers come with the first finals.
        rig.router->go(locations::meeting, meetingExtra(ResumeEntry{QStringLiteral("m-live")}));
        test::drainEvents(5);
        rig.meetings().markStarted(QStringLiteral("m-live"));
        rig.meetings().markRecording(QStringLiteral("m-live"));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("rec-indicator-card")); }));
        rig.providers->notifier(capture::liveTranscriptProvider)
            .applyFinalEvent(core::TranscriptEvent{core::TranscriptKind::final_, QStringLiteral("s1"), 0,
                                                   QStringLiteral("大家好，我们开始吧"), 0, 900});
        rig.providers->notifier(shared::speakersProvider)
            .setSpeakers({{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}});
        test::drainEvents(5);
        rig.meetings().markPaused(QStringLiteral("m-live"));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("meeting-paused-overlay")); }));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("rec-indicator-card")); }));
        test::drainEvents(5);
        QWidget* resume = rig.find(QStringLiteral("meeting-resume-btn"));
        ASSERT_NE(resume, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), resume);

        // Tab once round the window from 继续会议, then Shift+Tab as many times back.
        QList<QWidget*> forward{resume};
        for (int step = 0; step < 60; ++step) {
            pressTab(rig.window.get());
            QWidget* now = QApplication::focusWidget();
            if (now == nullptr || now == resume) {
                break;
            }
            forward << now;
        }
        ASSERT_GT(forward.size(), 3) << describeAll(forward).toStdString();
        ASSERT_TRUE(forward.size() > 2 &&
                    forward.at(1)->objectName() == QStringLiteral("meeting-paused-end-btn"))
            << describeAll(forward).toStdString();
        resume->setFocus(Qt::TabFocusReason);
        QList<QWidget*> back = walkBacktab(int(forward.size()) - 1);
        std::reverse(back.begin(), back.end());
        back << resume;
        QList<QWidget*> expected = forward.mid(1);
        expected << resume;
        EXPECT_EQ(describeAll(back).toStdString(), describeAll(expected).toStdString())
            << "Tab: " << describeAll(forward).toStdString();

        // The card is in the sidebar's column, in its place from top to bottom.
        QWidget* sidebar = rig.find(QStringLiteral("app-sidebar"));
        ASSERT_NE(sidebar, nullptr);
        const QStringList up = stepsUpWithin(forward, sidebar);
        EXPECT_TRUE(up.isEmpty()) << "Tab goes up: " << up.join(QStringLiteral("; ")).toStdString();
        test::drainEvents(5);
    }
}

// 设置 › 通用 with its terms loaded (their field and chips made once the settings come): Tab goes
// down the cards as they stand, 常用术语 between 识别语言 and 纪要风格, not after 网络代理.
TEST(KeyboardReach, TabGoesDownTheGeneralSettingsCardsWithTheirTermsLoaded)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    rig.port->on(&core::ApiPort::getWorkBackground)
        .reply(QStringList{QStringLiteral("KPI"), QStringLiteral("欧阳娜娜·阿卜杜拉·热合曼的项目复盘术语"),
                           QStringLiteral("OKR")});
    platform::Router& router = rig.start(kWidth, kHeight);
    router.go(locations::settingsGeneral);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("settings-work-terms-input")); }));
    test::drainEvents(5);
    QWidget* body = rig.find(QStringLiteral("settings-general-body"));
    ASSERT_NE(body, nullptr);

    const FocusWalk walk = walkTab(rig.window.get());
    const QList<QWidget*> stops = stopsOf(walk);
    const QStringList up = stepsUpWithin(stops, body);
    EXPECT_TRUE(up.isEmpty()) << "Tab goes up: " << up.join(QStringLiteral("; ")).toStdString()
                              << "\nTab: " << describeAll(stops).toStdString();
    const auto at = [&](const QString& key) { return stops.indexOf(rig.find(key)); };
    EXPECT_GE(at(QStringLiteral("settings-work-terms-input")), 0) << describeAll(stops).toStdString();
    EXPECT_LT(at(QStringLiteral("settings-work-terms-input")),
              at(QStringLiteral("settings-network-proxy-row")))
        << describeAll(stops).toStdString();
}

// The finished meeting's transcript, in the side drawer (opened by 直接查看转写原文) and in the page
// itself (text but no minutes yet): the speakers' name fields stand above the rows and Tab reaches
// them first, and across the page Tab never goes back up a column, at the largest and smallest
// sizes.
TEST(KeyboardReach, TabReachesTheSpeakersAboveTheTranscriptRowsFirst)
{
    const ContentCase drawer = contentCases().at(1);
    ASSERT_STREQ(drawer.name, "postmeeting_with_transcript_rows");
    const ContentCase inPage{
        "inline transcript",
        [drawer](test::AppRouterRig& rig) {
            drawer.fill(rig);
            rig.port->on(&core::ApiPort::exportNote).reply(QStringLiteral("会议文字"));
        },
        [](test::AppRouterRig& rig) { rig.router->go(QStringLiteral("/postmeeting/m-1")); }, QString()};
    const QList<std::pair<ContentCase, QString>> cases = {{drawer, QStringLiteral("transcript-drawer-side")},
                                                          {inPage, QStringLiteral("transcript-drawer")}};
    for (const auto& [post, shownIn] : cases) {
        for (const QSize size : {QSize(1440, 800), QSize(kWidth, kHeight)}) {
            SCOPED_TRACE(std::string(post.name) + " at " + std::to_string(size.width()));
            test::AppRouterRig rig;
            rig.port->on(&core::ApiPort::getSpeakers)
                .reply(QList<core::SpeakerRecord>{
                    {0, QStringLiteral("发言人 1"), std::nullopt},
                    {1, QStringLiteral("发言人 2"), QStringLiteral("欧阳娜娜·阿卜杜拉")},
                    {2, QStringLiteral("发言人 3"), std::nullopt}});
            // A key segment: its chip stands between the speakers and the rows.
            rig.port->on(&core::ApiPort::getKeySegments)
                .reply(QList<core::KeySegment>{
                    {QStringLiteral("m-1"), QStringLiteral("s-2"), 5000, 1, QStringLiteral("第二段：排期")}});
            test::content_routes::openContent(rig, post, size.width(), size.height());
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(shownIn); }));
            ASSERT_TRUE(
                test::runUntil([&] { return rig.shows(QStringLiteral("postmeeting-key-chip-s-2")); }));
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("speaker-label-2-input")); }));
            ASSERT_TRUE(test::runUntil([&] { return !shownRowLists(rig.window.get()).isEmpty(); }));
            test::drainEvents(5);
            auto* page = rig.find<QScrollArea>(QStringLiteral("transcript-page"));
            ASSERT_NE(page, nullptr);

            const FocusWalk walk = walkTab(rig.window.get());
            const QList<QWidget*> stops = stopsOf(walk);
            QStringList up = stepsUpWithin(stops, page->widget());
            up << stepsUpWithin(stops, rig.find(QStringLiteral("page-postmeeting")));
            EXPECT_TRUE(up.isEmpty()) << "Tab goes up: " << up.join(QStringLiteral("; ")).toStdString()
                                      << "\nTab: " << describeAll(stops).toStdString();
            EXPECT_TRUE(walk.frames.isEmpty()) << "Tab stops on a frame round controls: "
                                               << walk.frames.join(QStringLiteral("; ")).toStdString();
            const qsizetype field = stops.indexOf(rig.find(QStringLiteral("speaker-label-0-input")));
            const qsizetype rows = stops.indexOf(rig.find(QStringLiteral("transcript-list")));
            const qsizetype chip = stops.indexOf(rig.find(QStringLiteral("postmeeting-key-chip-s-2")));
            EXPECT_TRUE(field >= 0 && rows >= 0 && field < chip && chip < rows)
                << describeAll(stops).toStdString();
            test::drainEvents(5);
        }
    }
}

// While a meeting is live, the sidebar's card of it is a Tab stop in its place, between 导入音视频
// and 首页, on a page with content; a reader hears what it shows; Enter on it opens the meeting as
// a click does, with the focus on the live page's own control.
TEST(KeyboardReach, TheLiveMeetingCardIsReachedInItsPlaceAndEnterOpensTheMeeting)
{
    struct Case {
        const char* what;
        bool paused;
        QString shows;
        QString focusedOnTheMeeting;
    };
    const QList<Case> cases = {
        {"recording", false, QStringLiteral("正在录制"), QStringLiteral("meeting-pause-btn")},
        {"paused", true, QStringLiteral("已暂停"), QStringLiteral("meeting-resume-btn")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        test::content_routes::listTwoMeetings(rig);
        rig.setFlags(true, true, true);
        rig.port->on(&core::ApiPort::isDriverAlive).reply(true);
        platform::Router& router = rig.start(kWidth, kHeight);
        rig.meetings().markStarted(QStringLiteral("m-live"));
        if (c.paused) {
            rig.meetings().markPaused(QStringLiteral("m-live"));
        }
        router.go(locations::home);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("rec-indicator-card")); }));
        test::drainEvents(5);
        QWidget* card = rig.find(QStringLiteral("rec-indicator-card"));

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.shows.toStdString());

        QWidget* import = rig.find(QStringLiteral("sidebar-import"));
        import->setFocus(Qt::TabFocusReason);
        pressTab(import);
        EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), "rec-indicator-card")
            << "Tab from 导入音视频";
        pressTab(rig.window.get());
        EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), "sidebar-nav-home")
            << "Tab from the card";
        test::pressKey(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), card) << "Shift+Tab from 首页";

        test::pressKey(card, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_TRUE(test::runUntil([&] {
            return router.location() == locations::meeting &&
                   describe(QApplication::focusWidget()) == c.focusedOnTheMeeting;
        })) << "at "
            << router.location().toStdString() << " with the focus on "
            << describe(QApplication::focusWidget()).toStdString();
        test::drainEvents(5);
        EXPECT_TRUE(rig.port->settle());
    }
}

// A page that takes the focus itself is named by its title for a screen reader, the title it
// shows (its heading, else its entry in the sidebar), so that a page change reads as one.
TEST(KeyboardReach, APageThatTakesTheFocusIsNamedByTheTitleItShows)
{
    struct Case {
        QString opener; // a sidebar entry, or a row of the settings page opened before
        QString section;
        QString title;
    };
    const QList<Case> cases = {
        {QStringLiteral("sidebar-nav-meetings"), QString(), QStringLiteral("会议记录")},
        {QStringLiteral("sidebar-nav-todos"), QString(), QStringLiteral("我的待办")},
        {QStringLiteral("sidebar-nav-qa"), QString(), QStringLiteral("问答")},
        {QStringLiteral("sidebar-nav-settings"), QString(), QStringLiteral("通用")},
        {QStringLiteral("sidebar-nav-home"), QString(), QStringLiteral("首页")},
        {QStringLiteral("settings-recording-management"), locations::settingsData,
         QStringLiteral("录音管理")},
        {QStringLiteral("settings-device-migration"), locations::settingsData, QStringLiteral("设备迁移")},
        {QStringLiteral("settings-network-proxy-row"), locations::settingsGeneral,
         QStringLiteral("网络代理")},
        {QStringLiteral("settings-delete-account"), locations::settingsAccount, QStringLiteral("注销账号")},
        {QStringLiteral("settings-terms"), locations::settingsAbout, QStringLiteral("服务条款")},
    };
    test::AppRouterRig rig;
    test::content_routes::listTwoMeetings(rig);
    rig.setFlags(true, true, true);
    rig.port->on(&core::ApiPort::proxyConfigGet).reply(core::ProxyConfig{core::ProxyMode::off, QString(), 0});
    rig.port->on(&core::ApiPort::listOpenActionItems)
        .reply({test::content_routes::todoItem(QStringLiteral("m-1"), QStringLiteral("更新测试用例"))});
    platform::Router& router = rig.start(kWidth, kHeight);
    router.go(locations::home);
    test::drainEvents(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        if (!c.section.isEmpty()) {
            router.go(c.section);
        }
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.opener); }));
        QWidget* opener = rig.find(c.opener);
        const QString from = router.location();
        opener->setFocus(Qt::TabFocusReason);
        test::pressKey(opener, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(test::runUntil([&] {
            QWidget* page = router.currentPage();
            QWidget* focused = QApplication::focusWidget();
            return router.location() != from && page != nullptr && page->isVisible() && focused != nullptr &&
                   (focused == page || page->isAncestorOf(focused));
        })) << "the focus is on "
            << describe(QApplication::focusWidget()).toStdString();
        test::drainEvents(5);
        QWidget* focused = QApplication::focusWidget();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.title.toStdString())
            << "the focused " << describe(focused).toStdString();
        EXPECT_TRUE(hasChineseText(face->text(QAccessible::Name)));
        // What the name says shows: the page's heading, or the sidebar's selected entry.
        const auto showsText = [&](QWidget* in) {
            for (QLabel* label : in->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == c.title) {
                    return true;
                }
            }
            for (auto* entry : in->findChildren<kit::Pressable*>()) {
                if (entry->isVisible() && entry->isSelected() && entry->label() == c.title) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(showsText(rig.window.get())) << "nothing shows " << c.title.toStdString();
    }
    test::drainEvents(5);
    EXPECT_TRUE(rig.port->settle());
}

namespace {

// 会前准备 with three participants of long names, added by the page's own button.
QList<QLineEdit*> openPreMeetingWithParticipants(test::AppRouterRig& rig, int count)
{
    platform::Router& router = rig.start(1440, 800);
    router.go(locations::preMeeting);
    EXPECT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("pre-meeting-participant-add")); }));
    QList<QLineEdit*> names;
    for (int i = 0; i < count; ++i) {
        test::click(rig.find(QStringLiteral("pre-meeting-participant-add")));
        const QString key = QStringLiteral("pre-meeting-participant-%1-name").arg(i);
        EXPECT_TRUE(test::runUntil([&] { return rig.shows(key); }));
        auto* name = qobject_cast<QLineEdit*>(rig.find(key));
        name->setText(QStringLiteral("欧阳娜娜·阿卜杜拉·热合曼 %1 🎉").arg(i + 1));
    }
    test::drainEvents(5);
    for (int i = 0; i < count; ++i) {
        names << qobject_cast<QLineEdit*>(rig.find(QStringLiteral("pre-meeting-participant-%1-name").arg(i)));
    }
    return names;
}

QScrollArea* areaRound(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            return area;
        }
    }
    return nullptr;
}

QRect rectInWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The minutes of a long meeting, on its page.
void openLongMinutes(test::AppRouterRig& rig)
{
    QString minutes = QStringLiteral("# 纪要 🚀\n\n");
    for (int i = 0; i < 120; ++i) {
        minutes +=
            QStringLiteral("- 第 %1 项：欧阳娜娜·阿卜杜拉确认发布排期与测试范围，风险另行跟进\n").arg(i + 1);
    }
    rig.port->on(&core::ApiPort::hasNote).reply(true);
    rig.port->on(&core::ApiPort::exportNote).reply(minutes);
    rig.router->go(QStringLiteral("/postmeeting/m-1"));
}

void openFromSettings(test::AppRouterRig& rig, const QString& section, const QString& opener)
{
    rig.router->go(section);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(opener); }));
    QWidget* row = rig.find(opener);
    row->setFocus(Qt::TabFocusReason);
    test::pressKey(row, Qt::Key_Return, QStringLiteral("\r"));
}

} // namespace

// 会前准备 with several participants: each row takes its Tab turn where it stands, after the add
// button and before 暂存, and Tab never goes back up the form.
TEST(KeyboardReach, TabReachesThePreMeetingParticipantRowsWhereTheyStand)
{
    test::AppRouterRig rig;
    openPreMeetingWithParticipants(rig, 3);
    QWidget* form = rig.find(QStringLiteral("page-pre-meeting"));
    ASSERT_NE(form, nullptr);
    const FocusWalk walk = walkTab(rig.window.get());
    const QList<QWidget*> stops = stopsOf(walk);
    const auto at = [&](const QString& key) { return stops.indexOf(rig.find(key)); };
    QStringList expected = {QStringLiteral("pre-meeting-participant-add")};
    for (int i = 0; i < 3; ++i) {
        for (const char* part : {"name", "role", "remove"}) {
            expected << QStringLiteral("pre-meeting-participant-%1-%2").arg(i).arg(QLatin1String(part));
        }
    }
    expected << QStringLiteral("pre-meeting-save-draft") << QStringLiteral("pre-meeting-start-btn");
    for (qsizetype i = 1; i < expected.size(); ++i) {
        EXPECT_GE(at(expected[i - 1]), 0) << expected[i - 1].toStdString();
        EXPECT_EQ(at(expected[i]), at(expected[i - 1]) + 1)
            << expected[i - 1].toStdString() << " -> " << expected[i].toStdString()
            << "\nTab: " << describeAll(stops).toStdString();
    }
    const QStringList up = stepsUpWithin(stops, form);
    EXPECT_TRUE(up.isEmpty()) << "Tab goes up: " << up.join(QStringLiteral("; ")).toStdString();
}

// Deleting a participant or a material by keys (its 🗑 focused, Space) leaves the focus on the 🗑 of
// the row that came up into its place, else of the row before, else on the control that adds one;
// never on the title bar.
TEST(KeyboardReach, DeletingARowOfThePreMeetingFormByKeysKeepsTheFocusInTheList)
{
    struct Case {
        const char* name;
        const char* list; // the key prefix of the list's rows
        int rows;
        int removed;
        QString focusAfter;
    };
    const QList<Case> cases = {
        {"participant, middle row", "pre-meeting-participant", 3, 1,
         QStringLiteral("pre-meeting-participant-1-remove")},
        {"participant, last row", "pre-meeting-participant", 3, 2,
         QStringLiteral("pre-meeting-participant-1-remove")},
        {"participant, only row", "pre-meeting-participant", 1, 0,
         QStringLiteral("pre-meeting-participant-add")},
        {"material, middle row", "pre-meeting-material", 3, 1,
         QStringLiteral("pre-meeting-material-1-remove")},
        {"material, last row", "pre-meeting-material", 3, 2, QStringLiteral("pre-meeting-material-1-remove")},
        {"material, only row", "pre-meeting-material", 1, 0, QStringLiteral("pre-meeting-material-dropzone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString list = QLatin1String(c.list);
        test::AppRouterRig rig;
        const bool participants = list == QLatin1String("pre-meeting-participant");
        openPreMeetingWithParticipants(rig, participants ? c.rows : 2);
        if (!participants) {
            auto& draft = platform::providers().notifier(capture::preMeetingDraftProvider);
            for (int i = 0; i < c.rows; ++i) {
                draft.addMaterial({QStringLiteral("k-%1").arg(i),
                                   QStringLiteral("第三季度市场拓展与客户成功复盘材料 %1 🎉.docx").arg(i),
                                   core::FileType::docx, QStringLiteral("正文")});
            }
            ASSERT_TRUE(
                test::runUntil([&] { return rig.shows(list + QStringLiteral("-%1").arg(c.rows - 1)); }));
            test::drainEvents(5);
        }
        QWidget* remove = rig.find(QStringLiteral("%1-%2-remove").arg(list).arg(c.removed));
        ASSERT_NE(remove, nullptr);
        // The way a keyboard user comes to it: Tab from the row before (its name field for a
        // participant).
        rig.find(participants ? QStringLiteral("%1-%2-name").arg(list).arg(c.removed)
                              : QStringLiteral("pre-meeting-material-pick"))
            ->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 8 && QApplication::focusWidget() != remove; ++i) {
            pressTab(rig.window.get());
        }
        ASSERT_EQ(QApplication::focusWidget(), remove) << describe(QApplication::focusWidget()).toStdString();
        test::pressKey(remove, Qt::Key_Space, QStringLiteral(" "));
        ASSERT_TRUE(
            test::runUntil([&] { return !rig.shows(QStringLiteral("%1-%2").arg(list).arg(c.rows - 1)); }));
        test::drainEvents(5);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(describe(focus).toStdString(), describe(rig.find(c.focusAfter)).toStdString());
        EXPECT_TRUE(focus != nullptr && focus->isVisible());
        test::saveScreen(rig.window.get(),
                         QStringLiteral("pre-meeting-deleted-by-keys-%1").arg(&c - cases.data()));
    }
}

namespace {

// The Tab walk of the 问答 page: the left column, then the chat column top to bottom.
void checkQaTabOrder(test::AppRouterRig& rig, QWidget* page)
{
    const FocusWalk walk = walkTab(rig.window.get());
    const QList<QWidget*> stops = stopsOf(walk);
    const auto at = [&](QWidget* w) { return stops.indexOf(w); };
    QWidget* search = rig.find(QStringLiteral("qa-topic-search"));
    QList<QWidget*> examples;
    for (QWidget* w : rig.find(QStringLiteral("rag-empty"))->findChildren<QPushButton*>()) {
        examples << w;
    }
    std::sort(examples.begin(), examples.end(), [page](QWidget* a, QWidget* b) {
        return a->mapTo(page, QPoint()).x() < b->mapTo(page, QPoint()).x();
    });
    auto* panel = rig.find(QStringLiteral("rag-qa-panel"));
    ASSERT_NE(panel, nullptr);
    QWidget* field = panel->findChild<QPlainTextEdit*>();
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(examples.isEmpty());
    EXPECT_GE(at(search), 0) << describeAll(stops).toStdString();
    QWidget* lastTopicMenu = rig.find(QStringLiteral("qa-topic-menu-t-3"));
    EXPECT_LT(at(search), at(lastTopicMenu)) << describeAll(stops).toStdString();
    EXPECT_LT(at(lastTopicMenu), at(examples.first())) << describeAll(stops).toStdString();
    EXPECT_LT(at(examples.last()), at(field)) << describeAll(stops).toStdString();
    for (QWidget* example : examples) {
        EXPECT_GE(at(example), 0) << describeAll(stops).toStdString();
    }
    const QStringList up = stepsUpWithin(stops, page);
    EXPECT_TRUE(up.isEmpty()) << "Tab goes up: " << up.join(QStringLiteral("; ")).toStdString()
                              << "\nTab: " << describeAll(stops).toStdString();
}

} // namespace

// 问答 with several conversations and the empty chat's suggestions: Tab goes down the left column
// (search, the conversations with their ⋯), then down the chat column: the suggestions above the
// field, 深度思考, the field, send.
TEST(KeyboardReach, TabGoesDownTheQaColumnsInReadingOrder)
{
    test::AppRouterRig rig;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<core::QaTopic> topics;
    for (int i = 0; i < 4; ++i) {
        const QString id = QStringLiteral("t-%1").arg(i);
        topics.append({id, QStringLiteral("欧阳娜娜·阿卜杜拉·热合曼的季度复盘对话 %1").arg(i), now, now,
                       now - i * 60'000, QString()});
    }
    rig.port->on(&core::ApiPort::listQaTopics).reply(topics);
    platform::Router& router = rig.start(1440, 800);
    router.go(locations::qa);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("qa-topic-menu-t-3")); }));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("rag-empty")); }));
    test::drainEvents(5);
    QWidget* page = rig.find(QStringLiteral("page-qa"));
    ASSERT_NE(page, nullptr);
    auto* search = rig.find(QStringLiteral("qa-topic-search"));
    ASSERT_NE(search, nullptr);
    // As the list first comes, then rebuilt by a search that keeps every conversation.
    for (const QString& query : {QString(), QStringLiteral("复盘")}) {
        SCOPED_TRACE(query.toStdString());
        qobject_cast<QLineEdit*>(search)->setText(query);
        test::drainEvents(5);
        checkQaTabOrder(rig, page);
    }
    // What the user sees: Tab from the last conversation's ⋯ lands on the first suggestion.
    rig.find(QStringLiteral("qa-topic-menu-t-3"))->setFocus(Qt::TabFocusReason);
    pressTab(rig.window.get());
    test::saveScreen(rig.window.get(), QStringLiteral("qa-tab-after-conversations"));
}

// A long text to read (a legal page's, the minutes of a meeting) is one Tab stop: the area that
// shows it, ringed inside what is visible of it, where Page Down scrolls; Tab coming to it leaves it
// where it was scrolled to. A page that is such a text scrolls by Page Down as soon as it opens.
TEST(KeyboardReach, ALongTextToReadIsOneStopThatScrolls)
{
    struct Case {
        const char* what;
        std::function<void(test::AppRouterRig&)> open;
        QString text;
        bool scrollsOnOpening;
    };
    const QList<Case> cases = {
        {"terms",
         [](test::AppRouterRig& rig) {
             openFromSettings(rig, locations::settingsAbout, QStringLiteral("settings-terms"));
         },
         QStringLiteral("legal-markdown"), true},
        {"privacy",
         [](test::AppRouterRig& rig) {
             openFromSettings(rig, locations::settingsAbout, QStringLiteral("settings-privacy-policy"));
         },
         QStringLiteral("legal-markdown"), true},
        {"minutes", openLongMinutes, QStringLiteral("postmeeting-markdown"), false},
    };
    const LegalTexts legalTexts;
    for (const Case& c : cases) {
        for (const QSize size : {QSize(1440, 800), QSize(kWidth, kHeight)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()));
            test::AppRouterRig rig;
            rig.setFlags(true, true, true);
            rig.start(size.width(), size.height());
            c.open(rig);
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.text); }));
            test::drainEvents(5);
            QScrollArea* area = areaRound(rig.find(c.text));
            ASSERT_NE(area, nullptr);
            QScrollBar* bar = area->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << "the text fits: nothing to scroll";

            if (c.scrollsOnOpening) {
                QWidget* opened = QApplication::focusWidget();
                ASSERT_NE(opened, nullptr);
                test::pressKey(opened, Qt::Key_PageDown);
                EXPECT_GT(bar->value(), 0)
                    << "Page Down on opening, the focus on " << describe(opened).toStdString();
                bar->setValue(0);
            }

            // A stop inside the text is one of its links (selected, in view) or the text itself.
            const QRect visible = rectInWindow(area).intersected(rig.window->rect());
            QStringList hiddenLinks;
            QList<QWidget*> links;
            const FocusWalk walk = walkTab(rig.window.get(), [&](QWidget* now) {
                test::drainEvents(2);
                auto* text = qobject_cast<QTextEdit*>(now);
                if (text == nullptr || !area->isAncestorOf(text) || !text->textCursor().hasSelection() ||
                    !text->textCursor().charFormat().isAnchor()) {
                    return;
                }
                links << now;
                const QRect link = text->cursorRect();
                const QPoint at = text->viewport()->mapTo(rig.window.get(), link.center());
                if (!visible.contains(at)) {
                    hiddenLinks << text->textCursor().selectedText();
                }
            });
            EXPECT_TRUE(hiddenLinks.isEmpty()) << "links out of sight when Tab reached them: "
                                               << hiddenLinks.join(QStringLiteral("; ")).toStdString();
            const QList<QWidget*> stops = stopsOf(walk);
            QList<QWidget*> inText;
            for (QWidget* stop : stops) {
                if ((stop == area || area->isAncestorOf(stop)) && !links.contains(stop)) {
                    inText << stop;
                }
            }
            ASSERT_EQ(inText.size(), 1) << "the stops of the text: " << describeAll(inText).toStdString();
            QWidget* stop = inText.first();

            // Tab comes to it with the text scrolled halfway: it stays there.
            const qsizetype at = stops.indexOf(stop);
            QWidget* before = stops.at((at + stops.size() - 1) % stops.size());
            before->setFocus(Qt::TabFocusReason);
            bar->setValue(bar->maximum() / 2);
            const int halfway = bar->value();
            pressTab(rig.window.get());
            ASSERT_EQ(QApplication::focusWidget(), stop);
            test::drainEvents(2);
            EXPECT_EQ(bar->value(), halfway) << "Tab to the text scrolled it";

            // Its ring is drawn inside what shows of the text.
            const QList<kit::FocusRing*> rings =
                stop->findChildren<kit::FocusRing*>(Qt::FindDirectChildrenOnly);
            const auto ring = std::find_if(rings.cbegin(), rings.cend(),
                                           [](const kit::FocusRing* r) { return r->isVisible(); });
            ASSERT_NE(ring, rings.cend()) << "no ring on " << describe(stop).toStdString();
            EXPECT_TRUE(visible.contains(rectInWindow(*ring)))
                << "ring " << rectInWindow(*ring).y() << "+" << (*ring)->height() << " outside the visible "
                << visible.y() << "+" << visible.height();

            const QString shot =
                QStringLiteral("text_to_read_%1_%2").arg(QLatin1String(c.what)).arg(size.width());
            test::expectScreenSaved(rig.window.get(), shot + QStringLiteral("_tab"));
            test::pressKey(stop, Qt::Key_PageDown);
            test::expectScreenSaved(rig.window.get(), shot + QStringLiteral("_pgdn"));
            EXPECT_GT(bar->value(), halfway) << "Page Down at " << describe(stop).toStdString();
            bar->setValue(0);
            test::pressKey(stop, Qt::Key_Space, QStringLiteral(" "));
            EXPECT_GT(bar->value(), 0) << "Space at " << describe(stop).toStdString();
        }
    }
}
