// The pre-meeting page against the stand-in core through the real library: a dropped text file is
// converted, saved with the draft, read back when the draft is opened again, and handed to the live
// page's start.
#include "capture/materials/material_card.h"
#include "capture/premeeting/pre_meeting_draft.h"
#include "capture/premeeting/pre_meeting_page.h"
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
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
    ASSERT_TRUE(runUntil([&] { return !page->materialsConverting(); }, 10000));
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

} // namespace
