// Every page as a user sees it at 1024x600, 1440x800 and 1920x1080, with long content where the
// page has content: no enabled control lies under another widget (snack bars and banners
// included), no text column is narrower than 12 characters of its font, every list with rows
// shows at least three, and no label's text is cut without an ellipsis and a tooltip.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "core/services/live_stream_service.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/elided_label.h"
#include "platform/async/detach.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/app_locations.h"
#include "tests/capture/meeting_page_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace page_geometry_test {

bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    return false;
}

QRect onWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The room `widget`'s ancestors leave it: their areas cut by one another, in window coordinates.
QRect roomOf(const QWidget* widget)
{
    QRect area = widget->window()->rect();
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        area &= onWindow(w);
    }
    return area;
}

// The part of `widget` the user can see: its area cut by every ancestor's, in window coordinates.
QRect visiblePart(const QWidget* widget)
{
    return onWindow(widget) & roomOf(widget);
}

// Whether `widget` lies in a strip that scrolls sideways only (a row of chips), where a control
// half out of view at a side is the strip's way of showing there is more.
bool inSidewaysStrip(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
            area != nullptr && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
            area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            return true;
        }
    }
    return false;
}

// What the page shows wrong, one line each.
QStringList faultsOn(QWidget* window)
{
    QStringList faults;
    const auto name = [](const QWidget* w) {
        return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()),
                                             w->objectName());
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow()) {
            continue;
        }
        // A control beside the rows it belongs to, cut off or out of view at a side: the rows are
        // wider than their view.
        const QRect own = onWindow(widget);
        const QRect room = roomOf(widget);
        if (isControl(widget) && widget->isEnabled() && own.top() < room.bottom() &&
            own.bottom() > room.top() && (own.left() < room.left() || own.right() > room.right()) &&
            !inSidewaysStrip(widget)) {
            faults << QStringLiteral("%1 lies out of view at a side").arg(name(widget));
        }
        // No button is drawn pressed while no mouse button is held.
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && button->isDown()) {
            faults << QStringLiteral("%1 is drawn pressed").arg(name(widget));
        }
        const QRect seen = visiblePart(widget);
        if (seen.isEmpty()) {
            continue;
        }
        // A speaker's name cut in its row keeps the whole name as its tooltip.
        if (auto* elided = qobject_cast<kit::ElidedLabel*>(widget);
            elided != nullptr && elided->objectName().startsWith(QStringLiteral("speaker-label-")) &&
            elided->shownText() != elided->text() && elided->toolTip().isEmpty()) {
            faults << QStringLiteral("%1 cuts its text without a tooltip").arg(name(widget));
        }
        // An enabled control: what a click at the middle of its visible part reaches is the control.
        if (isControl(widget) && widget->isEnabled()) {
            QWidget* hit = window->childAt(seen.center());
            if (hit != nullptr && hit != widget && !widget->isAncestorOf(hit)) {
                faults << QStringLiteral("%1 is covered by %2").arg(name(widget), name(hit));
            }
        }
        if (auto* label = qobject_cast<QLabel*>(widget);
            label != nullptr && !label->text().isEmpty() && label->pixmap().isNull()) {
            const QFontMetrics metrics(label->font());
            const int twelve = 12 * metrics.horizontalAdvance(QChar(0x5B57));
            const int wanted = metrics.horizontalAdvance(label->text());
            if (label->wordWrap() && label->width() < std::min(twelve, wanted)) {
                faults
                    << QStringLiteral("%1 is a text column %2 px wide").arg(name(label)).arg(label->width());
            }
            const bool elided = label->text().contains(QChar(0x2026)) && !label->toolTip().isEmpty();
            if (!label->wordWrap() && !label->text().contains(QLatin1Char('\n')) &&
                label->contentsRect().width() < wanted && !elided) {
                faults
                    << QStringLiteral("%1 cuts its text without an ellipsis and a tooltip").arg(name(label));
            }
        }
        if (auto* list = qobject_cast<QAbstractItemView*>(widget);
            list != nullptr && list->model() != nullptr) {
            const int rows = list->model()->rowCount(list->rootIndex());
            int shown = 0;
            const QRect viewport = list->viewport()->rect();
            for (int row = 0; row < rows && shown < 3; ++row) {
                const QRect rect = list->visualRect(list->model()->index(row, 0, list->rootIndex()));
                shown += viewport.contains(rect) ? 1 : 0;
            }
            if (shown < std::min(rows, 3)) {
                faults << QStringLiteral("%1 shows %2 whole rows of %3").arg(name(list)).arg(shown).arg(rows);
            }
        }
    }
    return faults;
}

// Speaker labels longer than a row: a full name of 37 characters and one of 200.
const QString kFullName = QStringLiteral("Alexander Maximilian Richardson-Smith");
const QString kVeryLongName = QString(QStringLiteral("Wolfeschlegelsteinhausen ")).repeated(8);

// Long content: a speaker of each direction, emoji, and text long enough to wrap at every width.
QString longText(int i)
{
    static const QStringList texts = {
        QStringLiteral("好的 👍"),
        QStringLiteral("我们把接口联调和性能压测的安排再确认一遍，下周五发布之前要把回归测试全部跑完 🚀"),
        QStringLiteral("مرحبا بالجميع، لنبدأ الاجتماع"),
        QStringLiteral("שלום לכולם, נתחיל את הפגישה"),
    };
    return QStringLiteral("%1 %2").arg(i).arg(texts[i % texts.size()]);
}

// A thousand segments of long, mixed-direction text, three seconds apart, their ids `prefix` and the
// index, their speakers taking turns among `speakers`.
QList<core::SegmentRecord> longSegments(const QString& prefix, int speakers)
{
    QList<core::SegmentRecord> records;
    for (int i = 0; i < 1000; ++i) {
        core::SegmentRecord record;
        record.segmentId = prefix + QString::number(i);
        record.speaker = i % speakers;
        record.text = longText(i);
        record.startMs = i * 3000;
        records.append(record);
    }
    return records;
}

struct Size {
    int width, height;
};
const std::vector<Size> kSizes{{1024, 600}, {1440, 800}, {1920, 1080}};

// The live page of a long meeting: 1,000 finals, drafts of each direction, a right-to-left speaker
// name, names of 37 and 200 characters, and a snack bar up.
void openLongLiveMeeting(LivePageRig& rig)
{
    const QString id = QStringLiteral("m-live");
    rig.port->on(&ApiPort::isDriverAlive).reply(true);
    rig.port->on(&ApiPort::getSpeakers)
        .reply({core::SpeakerRecord{0, QStringLiteral("A"), QStringLiteral("محمد")},
                core::SpeakerRecord{1, QStringLiteral("B"), QStringLiteral("王总 🎤")},
                core::SpeakerRecord{2, QStringLiteral("C"), kFullName},
                core::SpeakerRecord{3, QStringLiteral("D"), kVeryLongName}});
    const QList<core::SegmentRecord> records = longSegments(QStringLiteral("f"), 3);
    rig.meetings().markStarted(id);
    rig.open(shell::ResumeEntry{id});
    ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId == id; }));
    rig.port->on(&ApiPort::meetingStateStream)
        .add(core::MeetingStateEvent{id, core::MeetingStateStatus::recording, true, std::nullopt, false});
    rig.providers->notifier(capture::liveTranscriptProvider).setFinals(records);
    auto& transcript = rig.port->on(&ApiPort::transcriptStream);
    for (int i = 1; i < 4; ++i) {
        transcript.add(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("d%1").arg(i), 0,
                                             longText(i), 3'000'000, 3'001'000});
    }
    drainEvents();
    rig.clock->advance(capture::kDraftFadeMs); // the drafts have faded in
    kit::showAppSuccess(rig.page(), QStringLiteral("截图已添加为会议材料"));
    drainEvents();
    expectScreenSaved(
        rig.window.get(),
        QStringLiteral("geometry-live-%1x%2").arg(rig.window->width()).arg(rig.window->height()));
}

// A long history: 1,200 ended meetings, one with a 200-character title, titles with emoji and of
// each direction, agendas and minutes previews that wrap.
QList<core::MeetingSummary> longMeetingList(qint64 now)
{
    QList<core::MeetingSummary> meetings;
    for (int i = 0; i < 1200; ++i) {
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("m-%1").arg(i);
        meeting.title = i == 0 ? QString(200, QChar(0x4F1A)) : longText(i);
        meeting.status = core::MeetingStatus::ended;
        meeting.startedAt = now - qint64(i + 1) * 3'600'000;
        meeting.endedAt = meeting.startedAt + 1'800'000;
        meeting.agenda = longText(i + 1);
        meeting.notePreview = longText(i + 2);
        meeting.hasNote = i % 2;
        meeting.speakerCount = i % 4;
        meetings << meeting;
    }
    return meetings;
}

// Opens `location` over the long history; its page (key `page`) is then on screen.
std::function<void(LivePageRig&)> openRoute(const QString& location, const QString& page)
{
    return [location, page](LivePageRig& rig) {
        rig.port->on(&ApiPort::listMeetings).reply(longMeetingList(rig.clock->now().toMSecsSinceEpoch()));
        auto& list = rig.providers->notifier(shared::meetingsListProvider);
        platform::detach(QStringLiteral("geometry"), list.load());
        ASSERT_TRUE(runUntil([&] { return list.state().meetings.size() == 1200; }));
        rig.router->go(location);
        drainEvents(10);
        EXPECT_TRUE(rig.shows(page)) << location.toStdString() << " shows no " << page.toStdString();
        if (rig.window->width() == 1024) {
            expectScreenSaved(rig.window.get(),
                              QStringLiteral("geometry") + QString(location).replace('/', '-'));
        }
    };
}

// The meetings page after a pull to refresh that a press on a meeting's row started: the row is
// let go of, drawn as it was.
void pullFromARow(LivePageRig& rig)
{
    openRoute(shell::locations::meetings, QStringLiteral("page-meetings"))(rig);
    QWidget* row = rig.find(QStringLiteral("meetings-item-m-1"));
    ASSERT_NE(row, nullptr);
    const QPoint start = row->rect().center();
    sendMouse(row, QEvent::MouseButtonPress, start);
    for (int pulled = 10; pulled <= 100; pulled += 10) {
        sendMouse(row, QEvent::MouseMove, start + QPoint(0, pulled));
    }
    sendMouse(row, QEvent::MouseButtonRelease, start + QPoint(0, 100));
    ASSERT_TRUE(rig.port->settle());
    drainEvents();
}

// The post-meeting page of a long meeting without minutes: its transcript inline under a network
// gap, the find bar open, eight speakers (long, emoji and right-to-left names, names of 37 and 200
// characters) and key segments.
void openLongInlineTranscript(LivePageRig& rig)
{
    const QString id = QStringLiteral("m-long");
    rig.port->on(&ApiPort::hasNote).reply(false);
    rig.port->on(&ApiPort::exportNote).reply(longText(1));
    QList<core::SpeakerRecord> speakers;
    const QStringList names = {QStringLiteral("محمد"),
                               QStringLiteral("王总 🎤"),
                               QStringLiteral("שרה"),
                               QString(QStringLiteral("很长的称呼")).repeated(8),
                               kFullName,
                               kVeryLongName};
    for (int i = 0; i < 8; ++i) {
        speakers << core::SpeakerRecord{i, QStringLiteral("voice"),
                                        i < names.size() ? std::optional<QString>(names[i]) : std::nullopt};
    }
    rig.port->on(&ApiPort::getSpeakers).reply(speakers);
    const QList<core::SegmentRecord> records = longSegments(QStringLiteral("s"), 8);
    QList<core::KeySegment> keys;
    for (int i = 0; i < records.size(); i += 100) {
        const core::SegmentRecord& record = records.at(i);
        keys << core::KeySegment{id, record.segmentId, record.startMs, record.speaker, record.text};
    }
    rig.port->on(&ApiPort::getFinalSegments).reply(records);
    rig.port->on(&ApiPort::getKeySegments).reply(keys);
    rig.port->on(&ApiPort::getNetworkGaps).reply({core::NetworkGap{QStringLiteral("g1"), 30'000, 95'000}});
    rig.router->go(QStringLiteral("/postmeeting/") + id);
    ASSERT_TRUE(runUntil([&] { return rig.find(QStringLiteral("transcript-replace-toggle")) != nullptr; }));
    ASSERT_TRUE(rig.port->settle());
    click(rig.find(QStringLiteral("transcript-replace-toggle")));
    drainEvents();
    ASSERT_TRUE(rig.shows(QStringLiteral("transcript-find-bar")));
    ASSERT_TRUE(rig.shows(QStringLiteral("postmeeting-network-gap-hint")));
    expectScreenSaved(rig.window.get(), QStringLiteral("geometry-inline-transcript-%1x%2")
                                            .arg(rig.window->width())
                                            .arg(rig.window->height()));
    // The speakers' list at its end, where the long names are, for people to look at.
    QWidget* panel = rig.find(QStringLiteral("speakers-panel"));
    ASSERT_NE(panel, nullptr);
    for (auto* list : panel->findChildren<QAbstractScrollArea*>()) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    }
    drainEvents();
    expectScreenSaved(
        rig.window.get(),
        QStringLiteral("geometry-inline-speakers-%1x%2").arg(rig.window->width()).arg(rig.window->height()));
    for (auto* list : panel->findChildren<QAbstractScrollArea*>()) {
        list->verticalScrollBar()->setValue(0);
    }
    drainEvents();
}

// The minutes of a long meeting in the editor with its preview on screen: beside the field where the
// page is wide enough, on its own tab where it is not.
void openMinutesPreview(LivePageRig& rig)
{
    QString minutes = QStringLiteral("# 纪要 🚀\n\n");
    for (int i = 0; i < 200; ++i) {
        minutes += QStringLiteral("- %1\n").arg(longText(i));
    }
    rig.port->on(&ApiPort::hasNote).reply(true);
    rig.port->on(&ApiPort::exportNote).reply(minutes);
    rig.router->go(shell::postMeetingLocation(QStringLiteral("m-minutes")));
    ASSERT_TRUE(runUntil([&] {
        auto* edit = rig.find<QAbstractButton>(QStringLiteral("postmeeting-edit"));
        return edit != nullptr && edit->isVisible();
    }));
    click(rig.find(QStringLiteral("postmeeting-edit")));
    drainEvents();
    if (auto* tab = rig.find(QStringLiteral("postmeeting-editor-tab-preview"));
        tab != nullptr && tab->isVisible()) {
        click(tab);
        drainEvents();
    }
    ASSERT_TRUE(runUntil([&] {
        QWidget* preview = rig.find(QStringLiteral("postmeeting-preview"));
        return preview != nullptr && preview->isVisible();
    }));
}

struct RouteCase {
    const char* what;
    // Opens the page with its long content; empty for a case others still have to mend.
    std::function<void(LivePageRig&)> open;
    // Why the case is skipped until its page is mended; empty when it runs.
    const char* pending = "";
};

const std::vector<RouteCase>& routeCases()
{
    static const std::vector<RouteCase> cases{
        {"the live page of a long meeting", &openLongLiveMeeting},
        {"home", openRoute(shell::locations::home, QStringLiteral("page-home"))},
        {"meetings", openRoute(shell::locations::meetings, QStringLiteral("page-meetings"))},
        {"meetings after a pull started on a row", &pullFromARow},
        {"pre-meeting", openRoute(shell::locations::preMeeting, QStringLiteral("page-pre-meeting"))},
        {"import", openRoute(shell::locations::importing, QStringLiteral("page-importing"))},
        {"questions", openRoute(shell::locations::qa, QStringLiteral("page-qa"))},
        {"todos", openRoute(shell::locations::todos, QStringLiteral("page-todos"))},
        {"settings: general", openRoute(shell::locations::settingsGeneral, QStringLiteral("page-settings"))},
        {"settings: data", openRoute(shell::locations::settingsData, QStringLiteral("page-settings"))},
        {"settings: account", openRoute(shell::locations::settingsAccount, QStringLiteral("page-settings"))},
        {"settings: feedback",
         openRoute(shell::locations::settingsFeedback, QStringLiteral("page-settings"))},
        {"settings: about", openRoute(shell::locations::settingsAbout, QStringLiteral("page-settings"))},
        {"settings: account deletion", openRoute(shell::locations::settingsAccountDeletion,
                                                 QStringLiteral("page-settings-account-deletion"))},
        {"settings: recordings",
         openRoute(shell::locations::settingsRecordings, QStringLiteral("page-recording-management"))},
        {"settings: migration",
         openRoute(shell::locations::settingsMigration, QStringLiteral("page-device-migration"))},
        {"settings: network",
         openRoute(shell::locations::settingsNetwork, QStringLiteral("page-proxy-settings"))},
        {"the minutes preview", &openMinutesPreview},
        {"the inline transcript", &openLongInlineTranscript},
    };
    return cases;
}

TEST(PageGeometry, EveryPageHoldsAtEverySize)
{
    for (const RouteCase& c : routeCases()) {
        if (*c.pending != '\0') {
            continue; // reported by PendingPages below
        }
        for (const Size& size : kSizes) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << size.width << "x" << size.height);
            LivePageRig rig;
            rig.window->resize(size.width, size.height);
            drainEvents();
            c.open(rig);
            rig.clock->advance(1000); // past fades and highlights
            drainEvents();
            EXPECT_EQ(rig.window->size(), QSize(size.width, size.height)) << "the page asks for more room";
            const QStringList faults = faultsOn(rig.window.get());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A turn of the mouse wheel over `widget`, by `notches` (negative: down).
void turnWheel(QWidget* widget, int notches)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    drainEvents();
}

// However much stands above it (the gap banner, the find bar, eight speakers, key segments), the
// inline transcript's speakers and key segments lie on the page with the rows, in no box of their
// own: wheeled down over the rows a notch at a time, each shows whole on the way, then goes out of
// view until the rows have room for five rows of one line at least; wheeled back up, the speakers
// come back whole.
TEST(PageGeometry, TheInlineTranscriptsHeaderScrollsWithItsRows)
{
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        LivePageRig rig;
        rig.window->resize(size.width, size.height);
        openLongInlineTranscript(rig);
        rig.window->resize(size.width, size.height);
        drainEvents();
        auto* list = rig.find<QAbstractItemView>(QStringLiteral("transcript-list"));
        ASSERT_NE(list, nullptr);
        QWidget* speakers = rig.find(QStringLiteral("speakers-panel"));
        QWidget* keys = rig.find(QStringLiteral("postmeeting-key-segments-bar"));
        ASSERT_NE(speakers, nullptr);
        ASSERT_NE(keys, nullptr);
        const auto whole = [](QWidget* part) { return visiblePart(part) == onWindow(part); };
        EXPECT_TRUE(whole(speakers)) << "the speakers are cut at the start";
        // The first row, "0 好的 👍", takes one line.
        const int oneLine = list->visualRect(list->model()->index(0, 0)).height();
        ASSERT_GT(oneLine, 0);
        bool keysSeen = whole(keys);
        int notches = 0;
        while (visiblePart(list->viewport()).height() < 5 * oneLine && notches < 20) {
            turnWheel(list->viewport(), -1);
            ++notches;
            keysSeen = keysSeen || whole(keys);
        }
        EXPECT_GE(visiblePart(list->viewport()).height(), 5 * oneLine) << "after " << notches << " notches";
        EXPECT_TRUE(keysSeen) << "the key segments never showed whole";
        if (size.width == 1024) {
            expectScreenSaved(rig.window.get(),
                              QStringLiteral("geometry-inline-transcript-scrolled-1024x600"));
        }
        for (int up = 0; up < 20 && !whole(speakers); ++up) {
            turnWheel(list->viewport(), 1);
        }
        EXPECT_TRUE(whole(speakers)) << "the speakers did not come back";
    }
}

TEST(PageGeometry, PendingPages)
{
    QStringList pending;
    for (const RouteCase& c : routeCases()) {
        if (*c.pending != '\0') {
            pending << QStringLiteral("%1: %2").arg(QString::fromUtf8(c.what), QString::fromUtf8(c.pending));
        }
    }
    if (!pending.isEmpty()) {
        GTEST_SKIP() << "still to mend: " << pending.join(QStringLiteral("; ")).toStdString();
    }
}

} // namespace page_geometry_test
