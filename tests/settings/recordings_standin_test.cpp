// Recordings management against the stand-in core through the real library: a meeting recorded with
// the local backup on is listed, exported as a WAV file and deleted; an aged one goes with "30天前".
#include "core/bridge_test_support.h"
#include "core/utils/save_file_dialog.h"
#include "settings/recordings/recordings_page.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;

namespace recordings_standin_test {

// The path is taken by value, so the coroutine frame owns its copy and the task stays valid after
// the lambda that started it has returned.
QCoro::Task<std::optional<QString>> chosenExportPath(QString path)
{
    co_return path;
}

// The size of the meeting's recording as the core lists it; 0 without one.
quint64 recordingSize(ApiPort& port, const QString& id)
{
    // The list is fetched anew on each call, which is what lets recordMeeting poll this function
    // and see the size grow.
    for (const RecordingFile& file : awaitTask(port.listRecordings())) {
        if (file.meetingId == id) {
            return file.size;
        }
    }
    return 0;
}

// A meeting started and ended once its recording holds some audio past the WAV header.
QString recordMeeting(ApiPort& port)
{
    const QString id = awaitTask(port.generateMeetingId());
    awaitTask(port.meetingStart(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // 44 is the header length read back further down, so 45 bytes or more means that sample data
    // has arrived. This is an EXPECT, so on a timeout the meeting is still ended instead of being
    // left running in the core.
    EXPECT_TRUE(runUntil([&] { return recordingSize(port, id) > 44; }, 10000));
    awaitTask(port.endFast(id));
    return id;
}

TEST(RecordingsStandIn, ARecordingIsListedExportedAndDeletedAndAnAgedOneGoesWithTheThirtyDayButton)
{
    StandInCore core;
    const QuastelApi api = core.open();
    platform::ScopedProviders providers;
    providers->notifier(apiHolderProvider).set(api);
    const auto port = providers->read(apiPortProvider);
    awaitTask(port->sendSms(QStringLiteral("13812345678")));
    awaitTask(port->login(QStringLiteral("13812345678"), QStringLiteral("123456"), QStringLiteral("device-1"),
                          QStringLiteral("linux")));
    awaitTask(port->grantSensitiveConsent(QStringLiteral("1.9")));
    // Only the two meetings are recorded at factor 20. Factor 1 is back before the page is driven.
    standInCommand("time-scale factor=20");
    const QString fresh = recordMeeting(*port);
    const QString aged = recordMeeting(*port);
    standInCommand("time-scale factor=1");
    // 40 days are 3,456,000,000 ms, more than a 32-bit int holds, so the LL on the first factor
    // makes the whole product 64-bit. Being over 30 days old, this recording falls under the batch
    // button.
    const qint64 fortyDaysAgo = QDateTime::currentMSecsSinceEpoch() - 40LL * 24 * 60 * 60 * 1000;
    standInCommand("recording-time meeting=" + aged.toStdString() + " at=" + std::to_string(fortyDaysAgo));

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("会议.wav"));
    // The file dialog is replaced by a function that answers with the target at once, so the
    // export runs without anyone choosing a path. It has to be in place before the export button
    // is clicked.
    providers->notifier(saveFileDialogProvider)
        .set(std::make_shared<const SaveFileFunction>(
            [target](QStringList, QString, QString) { return chosenExportPath(target); }));

    auto window = themedWindow(1000, 700);
    auto* layout = new QVBoxLayout(window.get());
    auto* page = new settings::RecordingsPage(window.get());
    layout->addWidget(page);
    // The page loads its list asynchronously. The checks that follow are ASSERTs because the later
    // clicks need both rows to be there.
    ASSERT_TRUE(runUntil([&] { return !page->state().loading; }, 10000));
    ASSERT_FALSE(page->state().error.has_value());
    ASSERT_EQ(page->state().recordings.size(), 2);
    ASSERT_NE(findByKey(window.get(), QStringLiteral("recording-") + fresh), nullptr);

    click(findByKey(window.get(), QStringLiteral("recording-export-") + fresh));
    ASSERT_TRUE(runUntil([&] { return QFile::exists(target); }, 10000));
    QFile wav(target);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    EXPECT_EQ(header.left(4), QByteArray("RIFF"));
    // Bytes 4 to 7 hold a size that varies with the recording, so they are skipped. "data" at
    // offset 36 fits a 16-byte format chunk: 12 bytes of RIFF header, 8 of chunk header and 16 of
    // fields.
    EXPECT_EQ(header.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(header.mid(36, 4), QByteArray("data"));

    click(findByKey(window.get(), QStringLiteral("recording-delete-") + fresh));
    // Deleting asks first: the confirm button exists only after the delete click has been handled,
    // so it is waited for before it is clicked.
    ASSERT_TRUE(runUntil(
        [&] { return findByKey(window.get(), QStringLiteral("recording-delete-confirm")) != nullptr; }));
    click(findByKey(window.get(), QStringLiteral("recording-delete-confirm")));
    // Both conditions are needed, so that the list read next is the settled one and not one seen
    // in the middle of a reload.
    ASSERT_TRUE(
        runUntil([&] { return !page->state().loading && page->state().recordings.size() == 1; }, 10000));
    EXPECT_EQ(page->state().recordings.front().meetingId, aged);

    // The fresh recording is already gone, so the aged one is the only row left and the empty
    // placeholder proves that the batch took it.
    click(findByKey(window.get(), QStringLiteral("recording-batch-30")));
    ASSERT_TRUE(runUntil(
        [&] { return findByKey(window.get(), QStringLiteral("recording-batch-confirm")) != nullptr; }));
    click(findByKey(window.get(), QStringLiteral("recording-batch-confirm")));
    ASSERT_TRUE(runUntil(
        [&] { return findByKey(window.get(), QStringLiteral("recording-empty")) != nullptr; }, 10000));
    // The core is asked directly, so a page that merely cleared its own list would not pass.
    EXPECT_TRUE(awaitTask(port->listRecordings()).isEmpty());
    // The window goes while the providers and the core still exist, and the drain lets work posted
    // by its destruction run before they are torn down too.
    window.reset();
    drainEvents();
}

} // namespace recordings_standin_test
