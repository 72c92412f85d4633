// The recording backup card: disabled until loaded, a toggle stores every setting and reports the
// new value, and the row to recordings management is always there.
#include "kit/widgets/app_switch.h"
#include "settings/data_section_body.h"
#include "settings_page_test_support.h"

#include <QLabel>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;

namespace recording_backup_card_test {

// Drives the recording backup card of the data section through a fake core: a held proxy config
// read keeps the settings unloaded, its release enables the toggle, and each toggle is then
// followed to the view, the stored values and the reported events. The fixture's two lookups
// search by key again at each call, so they keep no widget pointer between steps.
class RecordingBackupCardTest : public SettingsPageTest {
protected:
    QString subtitle() { return key<QLabel>(QStringLiteral("settings-recording-enabled-subtitle"))->text(); }
    kit::AppSwitch* toggle() { return key<kit::AppSwitch>(QStringLiteral("settings-recording-enabled")); }
};

TEST_F(RecordingBackupCardTest, UsableOnceLoadedAndEachToggleIsStoredAndReported)
{
    // Must be held before the controller and the card exist, or the load could finish before the
    // disabled state is checked.
    fake->on(&ApiPort::proxyConfigGet).hold();
    (void)controller();
    show(settings::buildDataSectionBody(window.get()));
    EXPECT_EQ(subtitle(), QStringLiteral("设置加载中…"));
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_TRUE(key(QStringLiteral("settings-recording-management"))->isEnabled());
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::proxyConfigGet).heldCount() == 1; }));
    fake->on(&ApiPort::proxyConfigGet).release(0, ProxyConfig{ProxyMode::off, QString(), 0});
    ASSERT_TRUE(runUntil([&] { return loadState().loaded; }));
    EXPECT_TRUE(toggle()->isEnabled());
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_EQ(subtitle(), QStringLiteral("可在录音管理中查看与导出录音"));
    expectScreenSaved(window.get(), QStringLiteral("settings-data-card"));

    click(toggle());
    EXPECT_FALSE(view().recordingEnabled);
    EXPECT_EQ(subtitle(), QStringLiteral("已关闭，录音不再保存到本机"));
    // One toggle writes the whole set of seven settings, not just the changed one. The writes add
    // up, so the second toggle is awaited as 14.
    ASSERT_TRUE(runUntil([&] { return writes().size() == 7; }));
    EXPECT_EQ(stored.value(QStringLiteral("recording_enabled")), QStringLiteral("false"));
    // The keyboard path: Return needs the focus and must flip the toggle just as a click does.
    toggle()->setFocus();
    pressKey(toggle(), Qt::Key_Return);
    EXPECT_TRUE(view().recordingEnabled);
    ASSERT_TRUE(runUntil([&] { return writes().size() == 14; }));
    EXPECT_EQ(events(), QStringList({QStringLiteral("recording_backup_toggled, [value=off]"),
                                     QStringLiteral("recording_backup_toggled, [value=on]")}));
}

} // namespace recording_backup_card_test
