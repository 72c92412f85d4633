// What a screen reader reads of every page: each control a user can reach is a control to it (a
// button, a field, a check box, a tab, ...) and carries a Chinese name, read through QAccessible as
// the platform's bridge reads it, on every route at the smallest window.
#include "content_routes.h"
#include "kit/confirm_dialog.h"
#include "kit/modal_overlay.h"
#include "platform/async/detach.h"
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace norvale;
using namespace norvale::shell;

namespace {

// Something a user operates: a button, a field, a slider, a box to choose from, anything that takes
// the focus by Tab, or a plain widget that shows the pointing hand over it.
bool isControl(QWidget* widget)
{
    if (qobject_cast<QScrollBar*>(widget) != nullptr) {
        return false; // read by the bridge as its scroll area's, without a name of its own
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
        qobject_cast<QAbstractSlider*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor) {
        return true;
    }
    if (qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QAbstractScrollArea*>(widget) != nullptr) {
        return false; // a label with links, a scrolling area: text, not a control
    }
    // A page's key scope (it takes the focus to catch a paste) holds the controls; it is none itself.
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->findChildren<QWidget*>().isEmpty();
}

// Roles that say "something to operate" to a screen reader; a plain widget reads as a client area,
// a pane or a filler, and a label as static text.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

bool hasIdeograph(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

QString describe(QWidget* widget, QAccessibleInterface* face)
{
    const QString name = face != nullptr ? face->text(QAccessible::Name) : QString();
    const int role = face != nullptr ? int(face->role()) : -1;
    return QStringLiteral("%1 \"%2\" role=0x%3 name=\"%4\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             QString::number(role, 16), name);
}

// Every visible, enabled control under `root` that a screen reader would not read as a control with
// a Chinese name (or, when it can be checked, not as checkable with its state).
QStringList unnamedControls(QWidget* root)
{
    QStringList faults;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root) || !widget->isEnabled() || platform::isRetiredPage(widget) ||
            !isControl(widget)) {
            continue;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (face == nullptr || !isControlRole(face->role()) || !hasIdeograph(face->text(QAccessible::Name))) {
            faults << describe(widget, face);
            continue;
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button != nullptr && button->isCheckable() && face->role() != QAccessible::PageTab) {
            const QAccessible::State state = face->state();
            if (!state.checkable || bool(state.checked) != button->isChecked()) {
                faults << describe(widget, face) + QStringLiteral(" (its on/off state is not read)");
            }
        }
    }
    return faults;
}

// The controls a screen reader finds walking the tree down from the window, passing over what
// reads as not showing (and all it holds).
void readableControls(QAccessibleInterface* face, QList<QObject*>& found)
{
    if (face == nullptr || face->state().invisible) {
        return;
    }
    if (isControlRole(face->role())) {
        found << face->object();
    }
    for (int i = 0; i < face->childCount(); ++i) {
        readableControls(face->child(i), found);
    }
}

QList<QObject*> readableControls(QWidget* window)
{
    QList<QObject*> found;
    readableControls(QAccessible::queryAccessibleInterface(window), found);
    return found;
}

// Each control's name and the key of the nearest widget that has one.
QStringList describeAll(const QList<QObject*>& controls)
{
    QStringList text;
    for (QObject* control : controls) {
        QString key;
        for (QObject* o = control; o != nullptr && key.isEmpty(); o = o->parent()) {
            key = o->objectName();
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        text << (face != nullptr ? face->text(QAccessible::Name) : QString()) + QStringLiteral(" (") + key +
                    QStringLiteral(")");
    }
    return text;
}

QCoro::Task<> ignoreAnswer(QCoro::Task<std::optional<bool>> task)
{
    co_await std::move(task);
}

struct RouteCase {
    const char* what;
    QString location;
    std::optional<bool> authed;
    std::optional<bool> onboarded;
    std::optional<bool> consent;
    QString pageKey;
};

} // namespace

TEST(AccessibilityTree, EveryControlOfEveryRouteIsAControlWithAChineseName)
{
    const QList<RouteCase> cases = {
        {"onboarding", locations::onboarding, false, false, false, QStringLiteral("page-onboarding")},
        {"sign-in", locations::auth, false, true, true, QStringLiteral("page-auth")},
        {"terms", locations::terms, false, true, true, QString()},
        {"privacy", locations::privacy, false, true, true, QString()},
        {"home", locations::home, true, true, true, QStringLiteral("page-home")},
        {"meetings", locations::meetings, true, true, true, QString()},
        {"todos", locations::todos, true, true, true, QString()},
        {"questions", locations::qa, true, true, true, QString()},
        {"pre-meeting", locations::preMeeting, true, true, true, QString()},
        {"import", locations::importing, true, true, true, QString()},
        {"minutes", postMeetingLocation(QStringLiteral("m-1")), true, true, true, QString()},
        {"general settings", locations::settingsGeneral, true, true, true,
         QStringLiteral("page-settings-general")},
        {"data settings", locations::settingsData, true, true, true, QString()},
        {"account", locations::settingsAccount, true, true, true, QStringLiteral("page-settings-account")},
        {"feedback", locations::settingsFeedback, true, true, true, QString()},
        {"about", locations::settingsAbout, true, true, true, QString()},
        {"account deletion", locations::settingsAccountDeletion, true, true, true, QString()},
        {"recordings", locations::settingsRecordings, true, true, true,
         QStringLiteral("page-recording-management")},
        {"migration", locations::settingsMigration, true, true, true, QString()},
        {"network", locations::settingsNetwork, true, true, true, QString()},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        rig.setFlags(c.authed, c.onboarded, c.consent);
        // Lists with rows in them, so the rows and their buttons are read too.
        const qint64 now = rig.clock->now().toMSecsSinceEpoch();
        core::MeetingSummary weekly{.id = QStringLiteral("m-1"),
                                    .title = QStringLiteral("产品周会"),
                                    .startedAt = now - 7'200'000,
                                    .endedAt = now - 3'600'000,
                                    .status = core::MeetingStatus::ended};
        weekly.hasNote = 1;
        core::MeetingSummary untitled{.id = QStringLiteral("m-2"),
                                      .startedAt = now - 90'000'000,
                                      .endedAt = now - 88'000'000,
                                      .status = core::MeetingStatus::ended};
        rig.port->on(&core::ApiPort::listMeetings).reply({weekly, untitled});
        rig.port->on(&core::ApiPort::listRecordings)
            .reply({core::RecordingFile{QStringLiteral("m-1"), 4'000'000, now - 3'600'000}});
        platform::Router& router = rig.start(1024, 600);
        router.go(c.location);
        if (!c.pageKey.isEmpty()) {
            ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.pageKey); })) << c.location.toStdString();
        }
        // The page's first loads answer (or fail) before the tree is read.
        EXPECT_TRUE(rig.port->settle());
        test::drainEvents();
        const QStringList faults = unnamedControls(rig.window.get());
        EXPECT_TRUE(faults.isEmpty())
            << c.location.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

namespace {

// The rows a screen reader finds walking down from `face` (items of lists), with the buttons each
// holds, as "name" or "(no name)"; and the rows or buttons without a Chinese name.
void readRows(QAccessibleInterface* face, QStringList& rows, QStringList& faults, int depth = 0)
{
    if (face == nullptr || face->state().invisible || depth > 40) {
        return;
    }
    if (face->role() == QAccessible::ListItem) {
        const QString name = face->text(QAccessible::Name);
        rows << name;
        if (!hasIdeograph(name)) {
            faults << QStringLiteral("a row named \"%1\"").arg(name);
        }
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* button = face->child(i);
            if (button == nullptr || button->role() != QAccessible::Button ||
                !hasIdeograph(button->text(QAccessible::Name))) {
                faults << QStringLiteral("a button of the row \"%1\"").arg(name);
            }
        }
        return;
    }
    for (int i = 0; i < face->childCount(); ++i) {
        readRows(face->child(i), rows, faults, depth + 1);
    }
}

} // namespace

// The routes with content: every control is read as one with a Chinese name, and a reader walking
// the window finds the rows of the lists (the live finals, the transcript rows, the action items)
// as items with their text and their painted buttons with their names.
TEST(AccessibilityTree, TheRowsOfEveryRouteWithContentAreReadWithTheirButtons)
{
    for (const test::content_routes::ContentCase& c : test::content_routes::contentCases()) {
        SCOPED_TRACE(c.name);
        test::AppRouterRig rig;
        test::content_routes::openContent(rig, c, 1024, 600);
        EXPECT_TRUE(rig.port->settle());
        test::drainEvents(10);
        const QStringList faults = unnamedControls(rig.window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n  ")).toStdString();
        if (!c.rowLists) {
            continue;
        }
        QStringList rows;
        QStringList rowFaults;
        readRows(QAccessible::queryAccessibleInterface(rig.window.get()), rows, rowFaults);
        EXPECT_GE(rows.size(), 3) << "rows read: " << rows.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(rowFaults.isEmpty()) << rowFaults.join(QStringLiteral("; ")).toStdString();
    }
}

TEST(AccessibilityTree, ThePageBehindAnOpenDialogIsHiddenFromAScreenReaderUntilItCloses)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(1024, 600);
    router.go(locations::home);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("page-home")); }));
    EXPECT_TRUE(rig.port->settle());
    test::drainEvents();
    const QList<QObject*> page = readableControls(rig.window.get());
    auto* sidebar = rig.find(QStringLiteral("app-sidebar"));
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(std::any_of(page.begin(), page.end(), [&](QObject* o) {
        return sidebar->isAncestorOf(qobject_cast<QWidget*>(o));
    })) << "nothing of the sidebar read";

    platform::detach(
        QStringLiteral("test"),
        ignoreAnswer(kit::showConfirmDialog(router.currentPage(), QStringLiteral("删除"),
                                            QStringLiteral("删除后无法恢复"), QStringLiteral("删除会议"))));
    ASSERT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("app-modal-overlay")) != nullptr; }));
    test::drainEvents();
    auto* overlay = rig.find(QStringLiteral("app-modal-overlay"));
    QList<QObject*> inside;
    QList<QObject*> outside;
    // The title bar stays in use beside the dialog (the window can still be moved and minimised).
    auto* titleBar = rig.find(QString::fromLatin1(kit::kWindowTitleBarKey));
    for (QObject* control : readableControls(rig.window.get())) {
        auto* widget = qobject_cast<QWidget*>(control);
        if (titleBar != nullptr && titleBar->isAncestorOf(widget)) {
            continue;
        }
        (overlay->isAncestorOf(widget) ? inside : outside) << control;
    }
    EXPECT_TRUE(outside.isEmpty()) << "read behind the dialog: "
                                   << describeAll(outside).join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(inside.isEmpty()) << "the dialog's buttons are not read";
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_FALSE(dialog->state().invisible);

    test::pressKey(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : overlay,
                   Qt::Key_Escape);
    ASSERT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("app-modal-overlay")) == nullptr; }));
    test::drainEvents();
    EXPECT_EQ(describeAll(readableControls(rig.window.get())), describeAll(page))
        << "the page reads again as before the dialog";
}
