// Every route's scroll bars as a user sees them at the smallest window, with lists long enough to
// scroll: every scroll area shown wears the kit's slim vertical bar (8 px, no arrow buttons), never
// the style's wide bar with arrows.
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;

namespace scroll_bars_test {

// How a scroll bar is called in a failure: the keys of the widgets it lies in, nearest first.
QString whereIs(const QWidget* bar)
{
    QStringList keys;
    for (const QWidget* w = bar->parentWidget(); w != nullptr && keys.size() < 3; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            keys << w->objectName();
        } else if (keys.isEmpty()) {
            keys << QString::fromLatin1(w->metaObject()->className());
        }
    }
    return keys.join(QStringLiteral(" in "));
}

QRect onWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The scroll areas shown that can scroll vertically but do not wear the slim bar, and the vertical
// bars shown wider than it.
QStringList unstyledBars(QWidget* root)
{
    QStringList faults;
    const auto shownOnScreen = [root](const QWidget* widget) {
        if (!widget->isVisibleTo(root)) {
            return false;
        }
        QRect shown = onWindow(widget);
        for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (platform::isRetiredPage(w)) {
                return false;
            }
            shown &= onWindow(w);
        }
        return !shown.isEmpty();
    };
    for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) {
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || !shownOnScreen(area)) {
            continue;
        }
        QScrollBar* bar = area->verticalScrollBar();
        // The style's own bar is 12 px or wider here and has its arrow buttons.
        if (!bar->styleSheet().contains(QStringLiteral("sub-line")) ||
            (shownOnScreen(bar) && bar->width() > 8)) {
            faults << QStringLiteral("%1 (%2 px wide)").arg(whereIs(bar)).arg(bar->width());
        }
    }
    return faults;
}

struct RouteCase {
    const char* what;
    QString location;
    bool authed;
    bool onboarded;
};

TEST(ScrollBars, EveryVisibleScrollBarOfEveryRouteIsTheSlimOne)
{
    const QList<RouteCase> cases = {
        {"onboarding", locations::onboarding, false, false},
        {"sign-in", locations::auth, false, true},
        {"terms", locations::terms, false, true},
        {"privacy", locations::privacy, false, true},
        {"home", locations::home, true, true},
        {"meetings", locations::meetings, true, true},
        {"todos", locations::todos, true, true},
        {"questions", locations::qa, true, true},
        {"pre-meeting", locations::preMeeting, true, true},
        {"import", locations::importing, true, true},
        {"minutes", postMeetingLocation(QStringLiteral("m-1")), true, true},
        {"general settings", locations::settingsGeneral, true, true},
        {"data settings", locations::settingsData, true, true},
        {"account", locations::settingsAccount, true, true},
        {"feedback", locations::settingsFeedback, true, true},
        {"about", locations::settingsAbout, true, true},
        {"account deletion", locations::settingsAccountDeletion, true, true},
        {"recordings", locations::settingsRecordings, true, true},
        {"migration", locations::settingsMigration, true, true},
        {"network", locations::settingsNetwork, true, true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        rig.setFlags(c.authed, c.onboarded, true);
        // Lists long enough to scroll at this size.
        const qint64 now = rig.clock->now().toMSecsSinceEpoch();
        QList<core::MeetingSummary> meetings;
        QList<core::RecordingFile> recordings;
        for (int i = 0; i < 60; ++i) {
            core::MeetingSummary meeting{.id = QStringLiteral("m-%1").arg(i + 1),
                                         .title = QStringLiteral("产品周会 %1").arg(i + 1),
                                         .startedAt = now - 7'200'000 - i * 86'400'000LL,
                                         .endedAt = now - 3'600'000 - i * 86'400'000LL,
                                         .status = core::MeetingStatus::ended};
            meeting.hasNote = 1;
            meetings << meeting;
            recordings << core::RecordingFile{meeting.id, 4'000'000, meeting.endedAt.value_or(now)};
        }
        rig.port->on(&core::ApiPort::listMeetings).reply(meetings);
        rig.port->on(&core::ApiPort::listRecordings).reply(recordings);
        platform::Router& router = rig.start(1024, 600);
        router.go(c.location);
        EXPECT_TRUE(rig.port->settle());
        test::drainEvents();
        const QStringList faults = unstyledBars(rig.window.get());
        EXPECT_TRUE(faults.isEmpty())
            << c.location.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace scroll_bars_test
