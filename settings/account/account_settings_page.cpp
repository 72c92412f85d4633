/*
 * Builds the account section once in the constructor; afterwards refresh() only rewrites texts and
 * switch states. Changes in four providers lead to refresh(), which reads all its values afresh
 * and ignores what the callback carries. A click starts a detached task or a navigation and
 * changes no label itself: the outcome of a toggle comes back through the providers and so through
 * refresh().
 */
#include "settings/account/account_settings_page.h"

#include "core/config/settings_controller.h"
#include "core/config/settings_view_notifier.h"
#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "platform/async/detach.h"
#include "settings/account/account_hooks.h"
#include "settings/account/privacy_switches.h"
#include "settings/account/section_pieces.h"
#include "settings/settings_card.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/app_locations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kLoading = QStringLiteral("设置加载中…");

// A meeting counts as current for as long as the meeting controller holds a recording id.
bool meetingIsCurrent()
{
    return platform::providers().read(shared::meetingControllerProvider).currentRecordingId.has_value();
}

} // namespace

AccountSettingsPage::AccountSettingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-account-body"));
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(kit::createPlainLabel(QStringLiteral("管理云端上传、匿名统计与账号操作"),
                                            theme.font(12), colors.secondaryText, this));
    column->addWidget(createSectionTitle(QStringLiteral("隐私"), this));

    auto* cloud = new SettingsSwitchRow(QStringLiteral("启用云端功能"),
                                        QStringLiteral("settings-cloud-features-enabled"), this);
    m_cloud = cloud->toggle();
    m_cloudSubtitle = cloud->subtitleLabel();
    // The subtitle is a set optional even though its text comes later: createSectionCard makes the
    // label only then. With std::nullopt the lookup below would give null and refresh() would have
    // no place for the meeting notice.
    QWidget* cloudCard = createSectionCard(QStringLiteral("云端功能"), QString(), {cloud}, this);
    cloudCard->setObjectName(QStringLiteral("settings-cloud-card"));
    m_cloudCardSubtitle = cloudCard->findChild<QLabel*>(QStringLiteral("settings-card-subtitle"));
    column->addWidget(cloudCard);

    auto* stats = new SettingsSwitchRow(QStringLiteral("参与产品改进统计"),
                                        QStringLiteral("settings-stats-enabled"), this);
    m_stats = stats->toggle();
    m_statsSubtitle = stats->subtitleLabel();
    // The row sits inside this page, so the captured pointer is valid at each click. The started
    // task can outlast the page, which is why it gets a QPointer and not the bare pointer.
    ClickableRow* reset = createSectionTile(
        QStringLiteral("settings-stats-reset-anon-id"), kit::AppIcon::refresh,
        QStringLiteral("重置匿名统计标识"), QStringLiteral("生成新的随机标识，与你的账号无任何关联"),
        [this] { platform::detach(QStringLiteral("settings"), resetAnonymousId(QPointer<QWidget>(this))); },
        this);
    column->addWidget(createSectionCard(QStringLiteral("产品改进统计"),
                                        QStringLiteral("匿名使用统计（功能使用与成败、耗时区间、崩溃类型计数"
                                                       "）——不含任何会议内容；关闭后不再上报任何统计事件"),
                                        {stats, reset}, this));

    column->addWidget(createSectionTitle(QStringLiteral("账户"), this));
    ClickableRow* logout = createSectionTile(
        QStringLiteral("settings-logout"), kit::AppIcon::logout, QStringLiteral("退出登录"),
        QStringLiteral("清除登录态，会议数据保留在本机"),
        [this] {
            // Looked up at the click, not when the page is built, so an action installed later
            // still counts. While none is installed the click does nothing.
            if (const LogoutAction& action = logoutAction()) {
                platform::detach(QStringLiteral("logout"), action(QPointer<QWidget>(this)));
            }
        },
        this, theme.scheme.error);
    column->addWidget(createSectionCard(std::nullopt, std::nullopt, {logout}, this));
    ClickableRow* deletion = createSectionTile(
        QStringLiteral("settings-delete-account"), kit::AppIcon::warning, QStringLiteral("注销账号"),
        QStringLiteral("永久删除云端账号数据，不可恢复"),
        [] { pushSettingsLocation(shell::locations::settingsAccountDeletion); }, this);
    column->addWidget(createSectionCard(std::nullopt, std::nullopt, {deletion}, this));
    column->addStretch(1);

    // Connected to clicked and not to toggled: refresh() calls setChecked, which emits toggled but
    // not clicked. With toggled, a rollback after a failed change would start another change.
    // `checked` is the state after the click.
    connect(m_cloud, &QAbstractButton::clicked, this, [this](bool checked) {
        platform::detach(QStringLiteral("settings"),
                         toggleCloudFeaturesEnabled(QPointer<QWidget>(this), checked));
    });
    connect(m_stats, &QAbstractButton::clicked, this, [this](bool checked) {
        platform::detach(QStringLiteral("settings"), toggleStatsEnabled(QPointer<QWidget>(this), checked));
    });

    // The subscriptions are members because their callbacks capture this page and have to last as
    // long as it does. All four lead to the same full refresh, so the order in which the providers
    // change does not matter.
    auto& providers = platform::providers();
    m_viewSub =
        providers.watch(core::settingsViewProvider, [this](const core::SettingsViewState&) { refresh(); });
    m_loadSub = providers.watch(core::settingsControllerProvider,
                                [this](const core::SettingsLoadState&) { refresh(); });
    m_meetingSub = providers.watch(shared::meetingControllerProvider,
                                   [this](const shared::MeetingViewState&) { refresh(); });
    m_busySub = providers.watch(privacySwitchBusyProvider, [this](const PrivacySwitchBusy&) { refresh(); });
    // Gives the switches and subtitles their first content; up to here the constructor has only
    // created them.
    refresh();
}

// Example: settings loaded, cloud on and a meeting running. The cloud switch stays checked but is
// disabled, and both cloud texts point to the end of the meeting, while the statistics switch can
// still be used. When the recording id goes away, the next call enables the cloud switch again.
void AccountSettingsPage::refresh()
{
    auto& providers = platform::providers();
    const core::SettingsViewState& view = providers.read(core::settingsViewProvider);
    const bool loaded = providers.read(core::settingsControllerProvider).loaded;
    const PrivacySwitchBusy busy = providers.read(privacySwitchBusyProvider);
    const bool current = meetingIsCurrent();

    if (m_cloudCardSubtitle != nullptr) {
        m_cloudCardSubtitle->setText(
            current ? QStringLiteral("会议进行中，结束后可修改（进行中的会议不受开关影响）")
                    : QStringLiteral("关闭后不再上传音频与文本到云端，实时转写、智能纪要、问答与导入转写将停"
                                     "用，本地录音与历史记录不受影响"));
    }
    // The view state has the last word over what the click did to the button. This is also the way
    // a failed change gets back onto the screen.
    m_cloud->setChecked(view.cloudFeaturesEnabled);
    // Three separate reasons hold the switch: the settings are not loaded, a meeting is running,
    // or an earlier change is still under way.
    m_cloud->setEnabled(loaded && !current && !busy.cloud);
    // The order of the cases matters: a running meeting is named even while the settings are
    // loading, and the on or off text appears only when neither applies.
    m_cloudSubtitle->setText(current   ? QStringLiteral("会议进行中，结束后可修改")
                             : !loaded ? kLoading
                             : view.cloudFeaturesEnabled ? QStringLiteral("实时转写、智能纪要、问答可用")
                                                         : QStringLiteral("已停用，仅本地功能可用"));
    m_stats->setChecked(view.statsEnabled);
    // A meeting does not hold this switch; only loading and its own pending change do.
    m_stats->setEnabled(loaded && !busy.stats);
    m_statsSubtitle->setText(!loaded             ? kLoading
                             : view.statsEnabled ? QStringLiteral("匿名统计开启中")
                                                 : QStringLiteral("已关闭，不再上报"));
}

// The page belongs to `parent`; with a null parent the caller has to delete it.
QWidget* buildAccountSectionBody(QWidget* parent)
{
    return new AccountSettingsPage(parent);
}

} // namespace norvale::settings
