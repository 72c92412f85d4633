// Recordings management: names, sizes and paths; the page's load with its fallbacks; export,
// delete one, the batch deletion against a fake clock, and the swipe.
#include "core/utils/save_file_dialog.h"
#include "kit/widgets/pull_to_refresh_area.h"
#include "platform/async/clock.h"
#include "settings/recordings/recording_row.h"
#include "settings/recordings/recording_texts.h"
#include "settings/recordings/recordings_page.h"
#include "settings_page_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>

#include <limits>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;
using namespace norvale::settings;

namespace recordings_page_test {

// Checks recordings management from its pure text helpers up to the whole page. The helper tests
// compare inputs with exact strings; the page tests share a fixture whose fake core serves a
// changeable list and whose fake clock fixes each recording's age. A page test sets up the fake's
// answers, opens the page, acts on widgets found by key, waits for the call to arrive, and then
// compares dialogs, snack bars, events and logs. Answers that differ from the defaults have to be
// set before the load or click that uses them.
TEST(RecordingTexts, ExportNamesAndRowTitles)
{
    const QString id = QStringLiteral("0123456789abcdef");
    const QString seventy = QString(70, QChar(0x4F1A));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each forbidden or control character becomes one underscore, so the seven in the fourth case
    // give seven. Invisible format characters and U+0085 are dropped instead. Outer spaces and
    // trailing dots go, and a name with nothing left falls back to the full id.
    const std::pair<std::optional<QString>, QString> names[] = {
        {QStringLiteral("   "), QStringLiteral("quastel_recording_0123456789abcdef.wav")},
        {std::nullopt, QStringLiteral("quastel_recording_0123456789abcdef.wav")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c.wav")},
        {QStringLiteral(" 周会\\*?\"<>| "), QStringLiteral("周会_______.wav")},
        {QStringLiteral("a\tb") + QChar(0x01) + QChar(0x1F) + QStringLiteral("c"),
         QStringLiteral("a_b__c.wav")},
        {seventy, QString(60, QChar(0x4F1A)) + QStringLiteral(".wav")},
        {QString(59, QLatin1Char('a')) + emoji + QStringLiteral("bbb"),
         QString(59, QLatin1Char('a')) + emoji + QStringLiteral(".wav")},
        {QStringLiteral("abc."), QStringLiteral("abc.wav")},
        {QStringLiteral("周会 . ."), QStringLiteral("周会.wav")},
        {QStringLiteral("..."), QStringLiteral("quastel_recording_0123456789abcdef.wav")},
        {QStringLiteral("CON"), QStringLiteral("CON_.wav")},
        {QStringLiteral(" \uFEFF周\u202E会\u0085\u2066议\u200F "), QStringLiteral("周会议.wav")},
        {QStringLiteral("\u202E\uFEFF"), QStringLiteral("quastel_recording_0123456789abcdef.wav")},
        {QStringLiteral("com1"), QStringLiteral("com1_.wav")},
        {QStringLiteral("LPT1"), QStringLiteral("LPT1_.wav")},
        {QStringLiteral("nul"), QStringLiteral("nul_.wav")},
    };
    // The length limit is 60 code points, not UTF-16 units: 59 letters and an emoji fill it
    // exactly, although the emoji takes two units, and the "bbb" after it is cut. Windows device
    // names get an underscore in any case of letters, since Windows reserves them even with an
    // extension.
    for (const auto& [title, expected] : names) {
        QHash<QString, QString> titles;
        // No entry in the map and a blank title are separate cases, and both must end in the id.
        if (title) {
            titles.insert(id, *title);
        }
        EXPECT_EQ(recordingFileName(titles, id), expected)
            << title.value_or(QStringLiteral("<none>")).toStdString();
    }
    // A row shows only the first eight characters of the id, whereas the file name carries all of
    // it. An id shorter than eight is shown whole.
    EXPECT_EQ(recordingTitle({{id, QStringLiteral("   ")}}, id), QStringLiteral("录音 01234567"));
    EXPECT_EQ(recordingTitle({}, QStringLiteral("abc")), QStringLiteral("录音 abc"));
    EXPECT_EQ(recordingTitle({{id, QStringLiteral(" 周会 ")}}, id), QStringLiteral(" 周会 "))
        << "shown as stored";
}

TEST(RecordingTexts, SizesTimesAndShortenedPaths)
{
    // The unit is chosen before rounding: 1048575 bytes are still below one MB, so they stay in
    // KB, although 1023.999 rounds up to 1024.0.
    EXPECT_EQ(recordingSizeText(0), QStringLiteral("0 B"));
    EXPECT_EQ(recordingSizeText(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(recordingSizeText(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(recordingSizeText(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(recordingSizeText(1048576), QStringLiteral("1.0 MB"));
    // Sizes above the signed 64-bit maximum are clamped to it, so both calls give the same text
    // rather than a negative size.
    EXPECT_EQ(recordingSizeText(std::numeric_limits<quint64>::max()),
              recordingSizeText(static_cast<quint64>(std::numeric_limits<qint64>::max())));
    // Built in local time and formatted back in local time, so the result doesn't depend on the
    // machine's time zone.
    const QDateTime local(QDate(2024, 3, 5), QTime(9, 7));
    EXPECT_EQ(recordingTimeText(local.toMSecsSinceEpoch()), QStringLiteral("2024-03-05 09:07"));

    // Exactly 40 characters, the longest path shown unchanged. One more character in front gives
    // "..." and the last 40, so the shortened text is longer than the limit by the three dots.
    const QString forty = QStringLiteral("/") + QString(39, QLatin1Char('x'));
    EXPECT_EQ(shortenedExportPath(forty), forty);
    EXPECT_EQ(shortenedExportPath(QStringLiteral("y") + forty), QStringLiteral("...") + forty);
    const QString hundred = QString(60, QLatin1Char('h')) + forty;
    EXPECT_EQ(shortenedExportPath(hundred), QStringLiteral("...") + forty);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 40 code points but 41 UTF-16 units. Counting back 40 units would start in the middle of the
    // emoji's surrogate pair and leave a broken character.
    const QString tail = emoji + QString(39, QLatin1Char('z'));
    EXPECT_EQ(shortenedExportPath(QStringLiteral("abc") + tail), QStringLiteral("...") + tail)
        << "an emoji at the cut is kept whole";
}

// The default of 2048 bytes is for tests in which the size doesn't matter; the creation time is in
// milliseconds since the epoch.
RecordingFile recordingOf(const QString& id, qint64 createdAt, quint64 size = 2048)
{
    return RecordingFile{.meetingId = id, .size = size, .createdAt = createdAt};
}

MeetingSummary meetingOf(const QString& id, const QString& title)
{
    MeetingSummary meeting;
    meeting.id = id;
    meeting.title = title;
    return meeting;
}

// Base of the page tests. Two recordings, 10 and 40 days old by the fake clock, lie on either side
// of the 30-day limit, both above 7 days and both below 90. Only the newer one has a meeting
// title, so the older one shows the fallback to the id.
class RecordingsPageTest : public SettingsPageTest {
protected:
    RecordingsPageTest()
    {
        // Reading the clock here is fine, since members are initialised before the constructor's
        // body runs.
        const qint64 now = clock->now().toMSecsSinceEpoch();
        recordings = {recordingOf(QStringLiteral("m-new-0001"), now - 10 * kDay),
                      recordingOf(QStringLiteral("m-old-0002"), now - 40 * kDay, 5 * 1048576)};
        // The handler reads the member at each call, so a test changes what the next load returns
        // simply by changing the list. A deletion in the fake doesn't touch it.
        fake->on(&ApiPort::listRecordings).handle([this] { return recordings; });
        fake->on(&ApiPort::listMeetings)
            .reply({meetingOf(QStringLiteral("m-new-0001"), QStringLiteral("产品周会"))});
    }

    // Shows a new page and waits until its first load has ended, with success or with an error.
    // That load counts as the first listRecordings call, which is why later tests wait for a
    // second one as proof of a reload.
    RecordingsPage* open()
    {
        auto* page = show(new RecordingsPage(window.get()));
        runUntil([&] { return !page->state().loading; }, 2000);
        return page;
    }
    QString textOf(QWidget* root, const QString& name)
    {
        auto* label = findByKey<QLabel>(root, name);
        return label != nullptr ? label->text() : QStringLiteral("<none>");
    }
    // Presses a dialog's button once it is there.
    bool press(const QString& name)
    {
        if (!runUntil([&] { return key(name) != nullptr; }, 2000)) {
            return false;
        }
        click(key(name));
        drainEvents();
        return true;
    }

    // The LL keeps the arithmetic in 64 bits: 40 days are 3456000000 ms, more than a 32-bit int
    // can hold.
    static constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
    platform::ScopedFakeClock clock;
    QList<RecordingFile> recordings;
};

TEST_F(RecordingsPageTest, LoadingErrorEmptyAndListed)
{
    // Scripts the first two loads, one held and one failing. From the third on, the fixture's
    // handler answers again.
    fake->on(&ApiPort::listRecordings)
        .holdOnce()
        .failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db"));
    auto* page = show(new RecordingsPage(window.get()));
    EXPECT_NE(key(QStringLiteral("recording-loading")), nullptr);
    expectScreenSaved(window.get(), QStringLiteral("recordings-loading"));
    // The held call has to arrive before it can be released by its index.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::listRecordings).heldCount() == 1; }));
    fake->on(&ApiPort::listRecordings)
        .releaseError(
            0, std::make_exception_ptr(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db"))));
    ASSERT_TRUE(runUntil([&] { return page->state().error.has_value(); }));
    EXPECT_EQ(textOf(window.get(), QStringLiteral("recording-error-text")),
              QStringLiteral("加载录音列表失败"));
    EXPECT_TRUE(
        hasProblemStartingWith(QStringLiteral("recording_mgmt | loadRecordings failed: INTERNAL_ERROR")));
    expectScreenSaved(window.get(), QStringLiteral("recordings-error"));

    // "重试": the next load fails too, then an empty list, then the list.
    click(key(QStringLiteral("recording-retry")));
    // The error alone can't tell the attempts apart, as the first one also ended in an error. The
    // call count shows that the retry has started, and the loading flag that it has ended.
    ASSERT_TRUE(runUntil(
        [&] { return fake->on(&ApiPort::listRecordings).callCount() == 2 && !page->state().loading; }));
    EXPECT_TRUE(page->state().error.has_value());
    // The copy lets the same list come back after the empty state has been checked.
    const QList<RecordingFile> kept = recordings;
    recordings.clear();
    click(key(QStringLiteral("recording-retry")));
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-empty")) != nullptr; }));
    expectScreenSaved(window.get(), QStringLiteral("recordings-empty"));

    recordings = kept;
    // Awaits the page's load directly, so the task has finished when the rows are looked up.
    awaitTask(RecordingsPage::load(page));
    drainEvents();
    QWidget* first = key(QStringLiteral("recording-m-new-0001"));
    QWidget* second = key(QStringLiteral("recording-m-old-0002"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both positions are mapped to the window, as coordinates relative to different widgets
    // couldn't be compared.
    EXPECT_LT(first->mapTo(window.get(), QPoint()).y(), second->mapTo(window.get(), QPoint()).y())
        << "the core's order";
    EXPECT_EQ(textOf(first, QStringLiteral("recording-title")), QStringLiteral("产品周会"));
    // No meeting is listed for this id, so the title takes its first eight characters:
    // "m-old-0002" becomes "m-old-00".
    EXPECT_EQ(textOf(second, QStringLiteral("recording-title")), QStringLiteral("录音 m-old-00"));
    // 5 * 1048576 bytes are exactly 5.0 MB. Only the start of the text is compared; the part after
    // the dot isn't checked here.
    EXPECT_TRUE(textOf(second, QStringLiteral("recording-detail")).startsWith(QStringLiteral("5.0 MB · ")));
    EXPECT_NE(key(QStringLiteral("recording-batch-7")), nullptr);
    EXPECT_EQ(key<QPushButton>(QStringLiteral("recording-batch-30"))->text(), QStringLiteral("30天前"));
    EXPECT_EQ(key(QStringLiteral("recording-export-m-new-0001"))->toolTip(), QStringLiteral("导出"));
    EXPECT_EQ(key(QStringLiteral("recording-delete-m-new-0001"))->toolTip(), QStringLiteral("删除"));
    expectScreenSaved(window.get(), QStringLiteral("recordings-listed"));
}

TEST_F(RecordingsPageTest, FailingTitlesFallBackToTheIdAndTheListStillLoads)
{
    // Titles are an extra to the list: their failure is logged with its code and message, but the
    // rows must still appear.
    fake->on(&ApiPort::listMeetings).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    open();
    EXPECT_EQ(textOf(key(QStringLiteral("recording-m-new-0001")), QStringLiteral("recording-title")),
              QStringLiteral("录音 m-new-00"));
    EXPECT_TRUE(hasProblemStartingWith(
        QStringLiteral("recording_mgmt | load meeting titles failed: NETWORK_ERROR: offline")));
}

TEST_F(RecordingsPageTest, ExportAsksForAPathWritesThereAndAnnouncesItShortened)
{
    QStringList asked;
    // 60 + 1 + 35 + 4 = 100 characters. The last 40 begin exactly at the slash, so the snack bar
    // is expected to show "/", the 35 letters and ".wav" after the dots.
    std::optional<QString> chosen = QString(60, QLatin1Char('d')) + QStringLiteral("/") +
                                    QString(35, QLatin1Char('f')) + QStringLiteral(".wav");
    // Replaces the system's dialog. It records what it was asked and answers with the current
    // value of chosen, which is captured by reference so that a later step can turn the answer
    // into a cancel.
    providers->notifier(saveFileDialogProvider)
        .set(std::make_shared<const SaveFileFunction>(
            [&](QStringList extensions, QString title, QString suggested) {
                asked << extensions.join(QLatin1Char(',')) + QStringLiteral("|") + title +
                             QStringLiteral("|") + suggested;
                // The path is a parameter and not a capture: parameters are copied into the
                // coroutine's frame, while captures would be gone with the temporary lambda once
                // the task is resumed later.
                return [](std::optional<QString> path) -> QCoro::Task<std::optional<QString>> {
                    co_return path;
                }(chosen);
            }));
    open();
    click(key(QStringLiteral("recording-export-m-new-0001")));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::exportRecording).callCount() == 1; }));
    // Joined as extensions, title and suggested name; the name comes from the meeting's title.
    EXPECT_EQ(asked, QStringList({QStringLiteral("wav|导出录音文件|产品周会.wav")}));
    // The core gets the full path; only the announcement is shortened.
    EXPECT_EQ(fake->on(&ApiPort::exportRecording).lastCall(),
              std::make_tuple(QStringLiteral("m-new-0001"), *chosen));
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("已导出到 ...") + chosen->right(40)}));
    EXPECT_EQ(events(), QStringList({QStringLiteral("exported, [target=recording]")}));

    // A failure of the core is shown with its message; a cancelled choice does nothing.
    fake->on(&ApiPort::exportRecording)
        .failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk full"));
    click(key(QStringLiteral("recording-export-m-old-0002")));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::exportRecording).callCount() == 2; }));
    drainEvents();
    // The expected text goes through errorMessageFor, so the test follows the wording used for
    // errors elsewhere. The list holds just this message and no longer the one from the first
    // export.
    EXPECT_EQ(
        snackBars(),
        QStringList({errorMessageFor(QsException(QsErrorCode::internalError, QStringLiteral("disk full")))}));
    EXPECT_TRUE(
        hasProblemStartingWith(QStringLiteral("recording_mgmt | exportRecording failed: INTERNAL_ERROR")));
    // Without a title the suggested name falls back to the full id, unlike the row's short form.
    EXPECT_EQ(asked.last(), QStringLiteral("wav|导出录音文件|quastel_recording_m-old-0002.wav"));
    // From here on the dialog answers with no path, as a cancel does.
    chosen.reset();
    click(key(QStringLiteral("recording-export-m-old-0002")));
    // A cancel makes no call that could be waited for, so the fake is settled first; only then
    // does an unchanged count mean something.
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(fake->on(&ApiPort::exportRecording).callCount(), 2u);
    EXPECT_TRUE(snackBars().isEmpty());
}

TEST_F(RecordingsPageTest, DeletingOneConfirmsDeletesAndReloads)
{
    open();
    click(key(QStringLiteral("recording-delete-m-new-0001")));
    // The question has to be on screen before its text is compared, and nothing is deleted until
    // its button is pressed.
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-delete-confirm")) != nullptr; }));
    EXPECT_EQ(textOf(window.get(), QStringLiteral("app-dialog-content")),
              QStringLiteral("确定删除 \"产品周会\" 的录音文件？\n此操作不可撤销。"));
    expectScreenSaved(window.get(), QStringLiteral("recordings-delete-dialog"));
    ASSERT_TRUE(press(QStringLiteral("recording-delete-confirm")));
    // The first call came from opening the page; the second is the reload after the deletion, so
    // by then deleteRecording has been called.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::listRecordings).callCount() == 2; }));
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::deleteRecording).lastCall()), QStringLiteral("m-new-0001"));
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("录音已删除")}));
    // The event carries no parameters, so the recording's id and title stay out of it.
    EXPECT_EQ(events(), QStringList({QStringLiteral("recording_deleted, []")}));
}

TEST_F(RecordingsPageTest, TheBatchCountsByCreationTimeAndReportsWhatTheCoreDeleted)
{
    open();
    // None older than 90 days: a dialog that says so, nothing called.
    click(key(QStringLiteral("recording-batch-90")));
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-batch-cancel")) != nullptr; }));
    EXPECT_EQ(textOf(window.get(), QStringLiteral("app-dialog-content")),
              QStringLiteral("没有 90 天前的录音文件。"));
    // With nothing to delete, the dialog offers only the cancel button.
    EXPECT_EQ(key(QStringLiteral("recording-batch-confirm")), nullptr);
    expectScreenSaved(window.get(), QStringLiteral("recordings-batch-none-dialog"));
    ASSERT_TRUE(press(QStringLiteral("recording-batch-cancel")));
    // The dialog has to be gone before the next one opens, or a lookup by key could still find the
    // old button.
    EXPECT_TRUE(runUntil([&] { return key(QStringLiteral("recording-batch-cancel")) == nullptr; }));
    EXPECT_EQ(fake->on(&ApiPort::deleteRecordingsBefore).callCount(), 0u);

    // One older than 30 days by the clock; the core's own count is reported.
    fake->on(&ApiPort::deleteRecordingsBefore).reply(3);
    click(key(QStringLiteral("recording-batch-30")));
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-batch-confirm")) != nullptr; }));
    EXPECT_EQ(textOf(window.get(), QStringLiteral("app-dialog-content")),
              QStringLiteral("将删除约 1 个录音文件，此操作不可撤销。"));
    expectScreenSaved(window.get(), QStringLiteral("recordings-batch-dialog"));
    ASSERT_TRUE(press(QStringLiteral("recording-batch-confirm")));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::listRecordings).callCount() == 2; }));
    // The core gets the number of days, not a list of ids or a point in time.
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::deleteRecordingsBefore).lastCall()), 30);
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({QStringLiteral("已删除 3 个录音文件")}));
    EXPECT_TRUE(log.messages({.tag = QStringLiteral("recording_mgmt")})
                    .contains(QStringLiteral("batch deleted 3 recordings before 30 days")));

    // Both are older than 7 days.
    click(key(QStringLiteral("recording-batch-7")));
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-batch-confirm")) != nullptr; }));
    EXPECT_EQ(textOf(window.get(), QStringLiteral("app-dialog-content")),
              QStringLiteral("将删除约 2 个录音文件，此操作不可撤销。"));
    ASSERT_TRUE(press(QStringLiteral("recording-batch-cancel")));
    drainEvents();
    // Still the single call from the 30-day batch, so the cancel deleted nothing.
    EXPECT_EQ(fake->on(&ApiPort::deleteRecordingsBefore).callCount(), 1u);
}

TEST_F(RecordingsPageTest, ASwipeRevealsTheDeleteAndACancelLeavesTheRowInPlace)
{
    int asked = 0;
    // Counts how often an export asks for a path. It always cancels, so a tap can be detected
    // without an export following.
    providers->notifier(saveFileDialogProvider)
        .set(std::make_shared<const SaveFileFunction>([&](QStringList, QString, QString) {
            ++asked;
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        }));
    open();
    auto* row = key<RecordingRow>(QStringLiteral("recording-m-old-0002"));
    ASSERT_NE(row, nullptr);
    const int y = row->height() / 2;
    // The drag starts 10 px from the right edge and goes left. Halfway, the offset is positive but
    // no question may appear while the button is still held.
    sendMouse(row, QEvent::MouseButtonPress, QPoint(row->width() - 10, y));
    sendMouse(row, QEvent::MouseMove, QPoint(row->width() / 2, y));
    EXPECT_GT(row->swipeOffset(), 0);
    expectScreenSaved(window.get(), QStringLiteral("recordings-mid-swipe"));
    EXPECT_TRUE(key(QStringLiteral("recording-delete-confirm")) == nullptr) << "not yet completed";
    // Going on to a fifth of the width and releasing there completes the swipe, which opens the
    // same question as the delete button.
    sendMouse(row, QEvent::MouseMove, QPoint(row->width() / 5, y));
    sendMouse(row, QEvent::MouseButtonRelease, QPoint(row->width() / 5, y));
    ASSERT_TRUE(press(QStringLiteral("recording-delete-cancel")));
    // The row slides back to its place after the cancel, so the offset is awaited rather than read
    // at once.
    EXPECT_TRUE(runUntil([&] { return row->swipeOffset() == 0; }));
    // The same widget as before: a cancel neither removes nor rebuilds the row.
    EXPECT_EQ(key<RecordingRow>(QStringLiteral("recording-m-old-0002")), row);
    EXPECT_EQ(fake->on(&ApiPort::deleteRecording).callCount(), 0u);

    // A short drag snaps back without asking; a tap exports.
    sendMouse(row, QEvent::MouseButtonPress, QPoint(row->width() - 10, y));
    sendMouse(row, QEvent::MouseMove, QPoint(row->width() - 60, y));
    sendMouse(row, QEvent::MouseButtonRelease, QPoint(row->width() - 60, y));
    drainEvents();
    EXPECT_EQ(key(QStringLiteral("recording-delete-confirm")), nullptr);
    EXPECT_EQ(asked, 0) << "a swipe is no tap";
    // Press and release at one point make a tap, which must ask for a path exactly once. The
    // earlier drags must not have counted.
    click(row, QPoint(row->width() / 2, 4));
    drainEvents();
    EXPECT_EQ(asked, 1);
}

TEST_F(RecordingsPageTest, PullingTheListDownAtItsTopLoadsAgain)
{
    // Two ways to pull, run through the same checks. An ASSERT inside one of these lambdas leaves
    // only the lambda; the wait for the new row in the loop then fails and ends the test.
    const std::pair<const char*, std::function<void(QWidget*)>> pulls[] = {
        {"a drag on a row",
         [this](QWidget* list) {
             auto* row = key<RecordingRow>(QStringLiteral("recording-m-new-0001"));
             ASSERT_NE(row, nullptr);
             ASSERT_TRUE(row->isVisible() && list->isAncestorOf(row));
             const QPoint start(row->width() / 2, row->height() / 2);
             // 20 px past the threshold, so the release triggers the reload. The events go to the
             // row, which must not keep a vertical drag to itself as a swipe or a tap.
             const QPoint end = start + QPoint(0, kit::PullToRefreshArea::kPullThreshold + 20);
             sendMouse(row, QEvent::MouseButtonPress, start);
             sendMouse(row, QEvent::MouseMove, start + QPoint(0, 30));
             sendMouse(row, QEvent::MouseMove, end);
             sendMouse(row, QEvent::MouseButtonRelease, end);
         }},
        {"a wheel flick",
         [](QWidget* list) {
             auto* area = qobject_cast<QScrollArea*>(list);
             ASSERT_NE(area, nullptr);
             // Six notches of 120, the usual step of a mouse wheel, scroll upwards while the list
             // is already at its top. They go to the viewport, where a scroll area receives its
             // wheel events.
             for (int notch = 0; notch < 6; ++notch) {
                 const QPointF at(100, 40);
                 QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(area->viewport(), &wheel);
             }
         }},
    };
    for (const auto& [how, pull] : pulls) {
        SCOPED_TRACE(how);
        // Each round starts with a single recording, undoing what the round before added.
        recordings = {recordingOf(QStringLiteral("m-new-0001"), clock->now().toMSecsSinceEpoch())};
        auto* page = open();
        ASSERT_NE(key(QStringLiteral("recording-m-new-0001")), nullptr);
        EXPECT_EQ(key(QStringLiteral("recording-m-more-0003")), nullptr);
        // The call count runs on over both rounds, so only the difference is compared.
        const auto before = fake->on(&ApiPort::listRecordings).callCount();
        // Added after the page has loaded, so the row can appear only through a reload.
        recordings << recordingOf(QStringLiteral("m-more-0003"), clock->now().toMSecsSinceEpoch());
        pull(key(QStringLiteral("recording-list")));
        ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("recording-m-more-0003")) != nullptr; }, 2000))
            << "the pulled list shows what the core lists now";
        // Exactly one load for the whole gesture, even though the flick consists of six events.
        EXPECT_EQ(fake->on(&ApiPort::listRecordings).callCount() - before, 1u);
        // The old page has to go before the next round, or its widgets would share their keys with
        // the new page's.
        delete page;
        drainEvents();
        clock->advance(2000);
    }
}

TEST_F(RecordingsPageTest, ResultsAfterThePageClosedAreDropped)
{
    // Held, so that the page can be deleted while its load is still waiting for the answer.
    fake->on(&ApiPort::listRecordings).hold();
    auto* page = show(new RecordingsPage(window.get()));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::listRecordings).heldCount() == 1; }));
    delete page;
    // The answer arrives when the page no longer exists. Settling lets the waiting load run on,
    // which must neither touch the deleted page nor show a message.
    fake->on(&ApiPort::listRecordings).release(0, recordings);
    ASSERT_TRUE(fake->settle());
    EXPECT_TRUE(snackBars().isEmpty());
}

} // namespace recordings_page_test
