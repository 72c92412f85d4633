// The pre-meeting page against the stand-in core through the real library: a dropped text file is
// converted, saved with the draft, read back when the draft is opened again, and handed to the live
// page's start.
#include "capture/premeeting/pre_meeting_draft.h"
#include "capture/premeeting/pre_meeting_page.h"
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "shared/materials/material_card.h"
#include "shell/navigation/app_locations.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;

namespace {

class PreMeetingStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        providers->notifier(core::apiHolderProvider).set(standIn.open());
        port = providers->read(core::apiPortProvider);
        const QString phone = QStringLiteral("13812345678");
        awaitTask(port->sendSms(phone));
        awaitTask(port->login(phone, QStringLiteral("123456"), QStringLiteral("device-1"),
                              QStringLiteral("windows")));
        new QVBoxLayout(window.get());
    }
    void TearDown() override { delete page; }

    void open(std::optional<QString> draftId)
    {
        delete page;
        page = new capture::PreMeetingPage(std::move(draftId), window.get());
        page->setNavigate([this](const QString& location, platform::RouteExtra extra) {
            navigations << location;
            lastExtra = std::move(extra);
        });
        window->layout()->addWidget(page);
        drainEvents();
    }

    int meetingCount() { return static_cast<int>(awaitTask(port->listMeetings()).size()); }
    void press(const QString& key)
    {
        navigations.clear();
        findByKey<QPushButton>(window.get(), key)->click();
        ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }, 10000)) << key.toStdString();
    }
    // A draft saved from a fresh form: its id, with the form still in memory.
    QString saveNewDraft(const QString& title)
    {
        open(std::nullopt);
        findByKey<QLineEdit>(window.get(), QStringLiteral("pre-meeting-title"))->setText(title);
        press(QStringLiteral("pre-meeting-save-draft"));
        return page->draftMeetingId().value_or(QString());
    }
    std::optional<QString> startedDraftId()
    {
        const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(lastExtra);
        if (!entry || !std::holds_alternative<shell::AutoStartEntry>(*entry)) {
            return QStringLiteral("(no start)");
        }
        return std::get<shell::AutoStartEntry>(*entry).snapshot.draftMeetingId;
    }

    StandInCore standIn;
    platform::ScopedProviders providers;
    std::shared_ptr<core::ApiPort> port;
    std::unique_ptr<QWidget> window = themedWindow(1100, 820);
    capture::PreMeetingPage* page = nullptr;
    QStringList navigations;
    platform::RouteExtra lastExtra;
};

TEST_F(PreMeetingStandInTest, ADroppedTextFileIsSavedReadBackAndStarted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("议程.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("一、上线计划\n二、灰度发布\n");
    }
    open(std::nullopt);
    findByKey<QLineEdit>(window.get(), QStringLiteral("pre-meeting-title"))
        ->setText(QStringLiteral("发布评审"));
    page->materialCard()->dropFiles({path});
    ASSERT_TRUE(runUntil(
        [&] {
            return !page->materialsConverting() &&
                   !providers->read(capture::preMeetingDraftProvider).materials.isEmpty();
        },
        10000));
    ASSERT_EQ(providers->read(capture::preMeetingDraftProvider).materials.size(), 1);

    findByKey<QPushButton>(window.get(), QStringLiteral("pre-meeting-save-draft"))->click();
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }, 10000));
    ASSERT_EQ(navigations, QStringList({shell::locations::meetings}));
    const QString draftId = page->draftMeetingId().value_or(QString());
    ASSERT_FALSE(draftId.isEmpty());

    providers->notifier(capture::preMeetingDraftProvider).clear();
    open(draftId);
    ASSERT_TRUE(runUntil(
        [&] { return !providers->read(capture::preMeetingDraftProvider).materials.isEmpty(); }, 10000));
    const core::PreMeetingMaterialInput material =
        providers->read(capture::preMeetingDraftProvider).materials.first();
    EXPECT_EQ(material.fileName, QStringLiteral("议程.txt"));
    EXPECT_TRUE(material.text.contains(QStringLiteral("灰度发布"))) << material.text.toStdString();
    EXPECT_EQ(findByKey<QLineEdit>(window.get(), QStringLiteral("pre-meeting-title"))->text(),
              QStringLiteral("发布评审"));

    navigations.clear();
    findByKey<QPushButton>(window.get(), QStringLiteral("pre-meeting-start-btn"))->click();
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }, 10000));
    const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(lastExtra);
    ASSERT_TRUE(entry && std::holds_alternative<shell::AutoStartEntry>(*entry));
    const shell::PreMeetingSnapshot& snapshot = std::get<shell::AutoStartEntry>(*entry).snapshot;
    EXPECT_EQ(snapshot.draftMeetingId, draftId);
    ASSERT_EQ(snapshot.materials.size(), 1);
    EXPECT_EQ(snapshot.materials.first().text, material.text);
}

// A page built again for the form in memory (the router builds a new page for every visit) keeps
// the draft the form belongs to: saving it again overwrites that draft, starting it starts that
// meeting, and the stand-in never holds a second meeting for one form.
TEST_F(PreMeetingStandInTest, AFormBuiltAgainKeepsItsDraftSoNoSecondMeetingAppears)
{
    struct Case {
        const char* path;
        bool loadStored; // opened from the meetings list before, else saved here
    };
    for (const Case c : {Case{"saved, then the sidebar's new meeting", false},
                         Case{"opened from the list, then the sidebar's new meeting", true}}) {
        SCOPED_TRACE(c.path);
        providers->notifier(capture::preMeetingDraftProvider).clear();
        const int before = meetingCount();
        const QString title = QStringLiteral("周会 %1").arg(before);
        const QString draftId = saveNewDraft(title);
        ASSERT_FALSE(draftId.isEmpty());
        ASSERT_EQ(meetingCount(), before + 1);
        if (c.loadStored) {
            providers->notifier(capture::preMeetingDraftProvider).clear();
            open(draftId);
            ASSERT_TRUE(
                runUntil([&] { return providers->read(capture::preMeetingDraftProvider).title == title; }));
        }
        open(std::nullopt);
        EXPECT_EQ(page->draftMeetingId(), draftId);
        findByKey<QLineEdit>(window.get(), QStringLiteral("pre-meeting-title"))
            ->setText(QStringLiteral("改过的周会"));
        press(QStringLiteral("pre-meeting-save-draft"));
        EXPECT_EQ(page->draftMeetingId(), draftId);
        EXPECT_EQ(meetingCount(), before + 1) << "the second save made a second draft";
    }
}

// The live page sends a refused consent back to /pre-meeting without an argument: the form that
// comes back still starts the draft's own meeting.
TEST_F(PreMeetingStandInTest, StartingAgainAfterARefusedConsentStartsTheDraftItself)
{
    const QString draftId = saveNewDraft(QStringLiteral("评审会"));
    providers->notifier(capture::preMeetingDraftProvider).clear();
    open(draftId);
    ASSERT_TRUE(runUntil(
        [&] { return providers->read(capture::preMeetingDraftProvider).title == QStringLiteral("评审会"); }));
    press(QStringLiteral("pre-meeting-start-btn"));
    ASSERT_EQ(startedDraftId(), draftId);

    open(std::nullopt); // back from the refusal
    press(QStringLiteral("pre-meeting-start-btn"));
    const std::optional<QString> id = startedDraftId();
    ASSERT_EQ(id, draftId);
    // The live page's start once the user agrees: the draft's id when the form has one.
    awaitTask(port->grantSensitiveConsent(QStringLiteral("1.9")));
    const QString meetingId = id ? *id : awaitTask(port->generateMeetingId());
    awaitTask(port->meetingStart(meetingId, QStringLiteral("评审会"), std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt));
    const QList<core::MeetingSummary> meetings = awaitTask(port->listMeetings());
    EXPECT_EQ(meetings.size(), 1);
    awaitTask(port->markAborted(meetingId));
}

} // namespace
