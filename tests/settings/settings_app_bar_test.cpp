// The settings sub-pages share one app bar: the same back control, the same title.
#include "settings/account/account_deletion_page.h"
#include "settings/backup/device_migration_page.h"
#include "settings/network/proxy_settings_page.h"
#include "settings/recordings/recordings_page.h"
#include "settings_page_test_support.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

using namespace norvale;
using namespace norvale::test;
using namespace norvale::settings;

namespace settings_app_bar_test {

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class SettingsAppBarTest : public SettingsPageTest {};

TEST_F(SettingsAppBarTest, EverySubPageShowsTheSameBackControl)
{
    // Each title serves as the expected heading, the trace label and part of the screenshot name.
    // The pages are given as factories so that each is built only when its turn comes, instead of
    // all four living in the window together.
    const std::pair<const char*, std::function<QWidget*(QWidget*)>> pages[] = {
        {"网络代理", [](QWidget* parent) { return new ProxySettingsPage(parent); }},
        {"录音管理", [](QWidget* parent) { return new RecordingsPage(parent); }},
        {"设备迁移", [](QWidget* parent) { return new DeviceMigrationPage(parent); }},
        {"注销账号", [](QWidget* parent) { return new AccountDeletionPage(parent); }},
    };
    // The first page sets the reference size and font, and the later pages are compared with it.
    // No fixed pixel size is written down, so a change of style applied to all pages alike still
    // passes.
    std::optional<QSize> firstSize;
    std::optional<QFont> firstTitleFont;
    for (const auto& [title, make] : pages) {
        SCOPED_TRACE(title);
        QWidget* page = show(make(window.get()));
        auto* bar = findByKey<QWidget>(page, QStringLiteral("settings-app-bar"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        const QList<QPushButton*> buttons = bar->findChildren<QPushButton*>();
        // With exactly one button in the bar, taking the front one below is sure to give the back
        // control.
        ASSERT_EQ(buttons.size(), 1);
        const QPushButton* back = buttons.front();
        EXPECT_TRUE(back->isVisible());
        // The control is an icon only, so its tooltip is the only text that says what it does.
        EXPECT_EQ(back->text(), QString()) << back->text().toStdString();
        EXPECT_FALSE(back->icon().isNull()) << "the back arrow";
        EXPECT_EQ(back->toolTip(), QStringLiteral("返回"));
        auto* heading = findByKey<QLabel>(bar, QStringLiteral("settings-app-bar-title"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), QString::fromUtf8(title));
        if (!firstSize) {
            firstSize = back->size();
            firstTitleFont = heading->font();
        }
        EXPECT_EQ(back->size(), *firstSize);
        EXPECT_EQ(heading->font(), *firstTitleFont);
        saveScreen(window.get(), QStringLiteral("settings-app-bar-") + QString::fromUtf8(title));
        // The page is removed before the next one is added, so each is laid out and captured alone
        // in the shared window. The drain handles events posted by the deletion.
        delete page;
        drainEvents();
    }
}

} // namespace settings_app_bar_test
