/*
 * Gives tests a fixture in which hook calls land in plain lists and answers come from fields the
 * test sets. The constructor prepares the API handle and an empty window; a test then scripts the
 * fake port, calls `list` if it needs meetings, and calls `open` before `key` or `press` can find
 * anything in the header. The free functions build data and coroutine answers for hooks.
 */
#pragma once

// A post-meeting header in a themed window over the fake port, with the meetings list loaded and
// the usage events, snack bars and page hooks it produced recorded.

#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "core/usage_fake_core.h"
#include "kit/app_snack_bar.h"
#include "platform/desktop/text_clipboard.h"
#include "platform/state/provider_container.h"
#include "review/postmeeting/post_meeting_header.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/page_feedback.h"
#include "support/themed_window.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvale::post_meeting_header_test {

inline core::MeetingSummary listed(const QString& id, const QString& title, qint64 startedAt = 0)
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.title = title;
    meeting.status = core::MeetingStatus::ended;
    meeting.startedAt = startedAt;
    return meeting;
}

inline QCoro::Task<bool> guardAnswer(bool goOn)
{
    co_return goOn;
}

// The parameters are taken by value so that they live in the coroutine frame while it is
// suspended. The request is recorded as "title|suggested" before the wait, so a test can read
// `asked` while `held` is still open.
inline QCoro::Task<std::optional<QString>>
savePathAnswer(std::shared_ptr<platform::Completer<std::optional<QString>>> held,
               std::shared_ptr<QStringList> asked, QString title, QString suggested)
{
    asked->append(title + QLatin1Char('|') + suggested);
    const std::optional<QString> path = co_await held->wait();
    co_return path;
}

class HeaderTest : public ::testing::Test {
protected:
    // The stretch fills the window below; `open` inserts the header at index 0, above it, which
    // keeps the header at the top.
    HeaderTest()
    {
        core::setCoreApiHandle(test::ScopedFakePort::placeholderHandle());
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        static_cast<QVBoxLayout*>(window->layout())->addStretch(1);
    }
    // The header goes first because its hooks write into this fixture's lists. Left to the window,
    // the first member declared and so the last destroyed, it would outlive those lists, the
    // providers and the fake. Deleting null is fine for a test that never called `open`.
    ~HeaderTest() override
    {
        delete header;
        core::setCoreApiHandle(std::nullopt);
    }

    // Lists `meetings` and waits for the shared list to hold them.
    void list(QList<core::MeetingSummary> meetings)
    {
        fake->on(&core::ApiPort::listMeetings).reply(std::move(meetings));
        test::awaitTask(providers->notifier(shared::meetingsListProvider).load());
    }

    void open(const QString& meetingId = QStringLiteral("m-1"),
              review::PostMeetingHeaderInputs inputs = {
                  .hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true})
    {
        header = new review::PostMeetingHeader(meetingId, window.get());
        header->setInputs(inputs);
        review::PostMeetingHeaderHooks hooks;
        // `guardGoesOn` is read when the hook runs, so a test may change it after `open`.
        hooks.confirmUnsavedEdits = [this](QString word) {
            guardWords << word;
            return guardAnswer(guardGoesOn);
        };
        hooks.setLoading = [this](bool loading) { loadingChanges << loading; };
        hooks.setErrorText = [this](QString text) { errorTexts << text; };
        header->setHooks(hooks);
        static_cast<QVBoxLayout*>(window->layout())->insertWidget(0, header);
        test::drainEvents();
    }

    template <typename T = QWidget> T* key(const QString& name)
    {
        return test::findByKey<T>(window.get(), name);
    }
    // A failed assertion here returns from `press` only; the calling test carries on.
    void press(const QString& name)
    {
        auto* button = key<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        test::drainEvents();
    }

    // The snack bars shown so far, oldest first, as "<kind>: <message>"; each is closed once read.
    QStringList snackBars() { return test::takeSnackBars(window.get(), test::SnackBarText::kindAndMessage); }

    // The usage events sent so far, as "name [k=v,...]", and forgets them.
    QStringList events() { return test::takeUsageEvents(usage.calls); }

    std::unique_ptr<QWidget> window = test::themedWindow(760, 420);
    // Must stay above `fake`, which is constructed from these providers.
    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
    test::FakeDirectCore usage;
    platform::ScopedFakeTextClipboard clipboard;
    review::PostMeetingHeader* header = nullptr;
    bool guardGoesOn = true;
    QStringList guardWords;
    QList<bool> loadingChanges;
    QStringList errorTexts;
};

} // namespace norvale::post_meeting_header_test
