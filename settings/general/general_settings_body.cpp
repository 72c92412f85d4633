/*
 * Builds the general settings section as a column of cards and keeps it in step with two
 * providers, the settings view and the load state. A choice made by the user goes to the view
 * notifier and is then saved by a detached task; a change in either provider runs refresh(), which
 * writes the state back into the controls. The m_refreshing flag marks that pass, so that controls
 * moved by the code are not taken for user input. The terms go another way: their editor saves
 * through the settings controller, and their card shows an editor, a failure row or nothing,
 * depending on the load state.
 */
#include "settings/general/general_settings_body.h"

#include "core/config/settings_view_notifier.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/terms_editor.h"
#include "platform/async/detach.h"
#include "settings/general/open_network_settings.h"
#include "settings/general/proxy_summary.h"
#include "settings/save_settings_with_notice.h"
#include "settings/settings_card.h"
#include "settings/settings_radio_row.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("settings");

// Languages and labels are paired by position, and the same position is the button's id in the
// group. A new language needs an entry in both arrays and a higher count in the two loops that run
// to 6.
constexpr core::AsrLanguage kLanguages[] = {core::AsrLanguage::zhEn, core::AsrLanguage::zh,
                                            core::AsrLanguage::en,   core::AsrLanguage::yueEn,
                                            core::AsrLanguage::ko,   core::AsrLanguage::ja};
const QString kLanguageLabels[] = {QStringLiteral("中英自由说"), QStringLiteral("中文"),
                                   QStringLiteral("英语"),       QStringLiteral("粤语"),
                                   QStringLiteral("韩语"),       QStringLiteral("日语")};
// Shown in this order.
constexpr core::CloseBehavior kCloseBehaviors[] = {core::CloseBehavior::ask, core::CloseBehavior::tray,
                                                   core::CloseBehavior::exit};

core::SettingsViewNotifier& viewNotifier()
{
    return platform::providers().notifier(core::settingsViewProvider);
}

bool settingsLoaded()
{
    return platform::providers().read(core::settingsControllerProvider).loaded;
}

QString minutesText(int minutes)
{
    return QString::number(minutes) + QStringLiteral(" 分钟");
}

// Checks the button of that id with its own signals blocked; an id that the group does not hold is
// ignored.
void checkButton(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id)) {
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
}

// The opacity effect dims the rows as a whole, and disabling the box disables the radios inside
// it.
void setGroupEnabled(const GeneralSettingsBody::ChoiceGroup& group, bool enabled)
{
    group.dim->setOpacity(enabled ? 1.0 : 0.6);
    group.box->setEnabled(enabled);
}

// A slider that leaves the wheel to the page while it has no focus: scrolling the section past
// it must not change (and store) a setting.
class SectionSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // An ignored wheel event travels on to the parent widgets, so the page scrolls instead.
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QSlider::wheelEvent(event);
    }
};

// "重试加载": the terms are read again; a failure says so while the page is there.
QCoro::Task<void> reloadTermsWithNotice(QPointer<QWidget> context)
{
    QCoro::Task<std::optional<QString>> reload =
        platform::providers().notifier(core::settingsControllerProvider).reloadWorkTerms();
    const std::optional<QString> error = co_await std::move(reload);
    // The pointer is tested after the wait, because the page may have been deleted while the terms
    // were being read.
    if (error && context) {
        kit::showAppError(context, QStringLiteral("术语加载失败，请重试"));
    }
}

} // namespace

// Creates the controls first and connects them to the state last: refresh() writes to nearly all
// of them without null checks, so both watches and the first refresh() must stay at the end.
GeneralSettingsBody::GeneralSettingsBody(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-general-body"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // 1. Recognition language.
    auto* language = new SettingsCard(QStringLiteral("识别语言"),
                                      QStringLiteral("选择转写语言；切换后下一场会议和导入转写生效"), this);
    QList<std::pair<QString, QString>> languageChoices;
    for (int i = 0; i < 6; ++i) {
        languageChoices.append(
            {QStringLiteral("settings-asr-language-") + core::asrLanguageCode(kLanguages[i]),
             kLanguageLabels[i]});
    }
    // The view state is changed first and the save started after it, an order that the other
    // choices and the switch follow too.
    m_language = makeChoices(QStringLiteral("settings-asr-language"), languageChoices, [this](int index) {
        viewNotifier().updateAsrLanguage(kLanguages[index]);
        platform::detach(kTag, saveSettingsWithNotice(this));
    });
    {
        // The recommendation under the first choice.
        auto* hint = kit::createPlainLabel(QStringLiteral("推荐：中英混说会议"), theme.font(12),
                                           colors.secondaryText, m_language.box);
        hint->setObjectName(QStringLiteral("settings-asr-language-zh-en-hint"));
        hint->setContentsMargins(28, 0, 0, 4);
        // Position 1 is right below the first radio, which stands at 0. The cast relies on
        // makeChoices() giving the box a QVBoxLayout.
        static_cast<QVBoxLayout*>(m_language.box->layout())->insertWidget(1, hint);
    }
    language->addChild(m_language.box);
    column->addWidget(language);

    // 2. Common terms.
    auto* terms = new SettingsCard(
        QStringLiteral("常用术语"),
        QStringLiteral("添加公司/团队专有术语，提升转写准确率（回车添加，可粘贴批量导入）"), this);
    // Left empty here: refreshTerms() fills this container once the load state is known and swaps
    // its content later.
    m_termsContent = new QWidget(terms);
    m_termsContent->setObjectName(QStringLiteral("settings-work-terms-card"));
    m_termsBox = new QVBoxLayout(m_termsContent);
    m_termsBox->setContentsMargins(12, 8, 12, 8);
    terms->addChild(m_termsContent);
    column->addWidget(terms);

    // 3. Minutes style.
    auto* noteStyle = new SettingsCard(
        QStringLiteral("纪要风格"), QStringLiteral("简洁模式生成重点摘要，详细模式包含更多讨论细节"), this);
    m_noteStyle = makeChoices(QStringLiteral("settings-note-style"),
                              {{QStringLiteral("settings-note-style-concise"), QStringLiteral("简洁")},
                               {QStringLiteral("settings-note-style-detailed"), QStringLiteral("详细")}},
                              [this](int index) {
                                  // Index 0 is concise and 1 is detailed; refresh() makes the
                                  // reverse mapping, so the two must change together.
                                  viewNotifier().updateNoteStyle(index == 0 ? core::NoteStyle::concise
                                                                            : core::NoteStyle::detailed);
                                  platform::detach(kTag, saveSettingsWithNotice(this));
                              });
    noteStyle->addChild(m_noteStyle.box);
    column->addWidget(noteStyle);

    // 4. Automatic pausing.
    auto* autoPause = new SettingsCard(
        QStringLiteral("自动暂停"),
        QStringLiteral("长时间无发言自动暂停转写以节约转写成本；暂停超过上限自动结束会议"), this);
    m_autoPause = new SettingsSwitchRow(QStringLiteral("启用自动暂停"),
                                        QStringLiteral("settings-auto-pause-enabled"), autoPause);
    // Listens to clicked, not toggled: setChecked() in refresh() emits only toggled, so a refresh
    // cannot start a save through this handler.
    connect(m_autoPause->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        viewNotifier().updateAutoPauseEnabled(on);
        platform::detach(kTag, saveSettingsWithNotice(this));
    });
    autoPause->addChild(m_autoPause);
    // Lays out value label, slider and upper bound in one row. The label is returned through the
    // reference, so refresh() can later write to the member; the slider, made as a child of the
    // page, moves into the row.
    const auto sliderRow = [&](QLabel*& value, QSlider* slider, const QString& bound, const QString& key) {
        auto* row = new QWidget(autoPause);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 4, 16, 8);
        layout->setSpacing(12);
        value =
            kit::createPlainLabel(QString(), theme.font(13, QFont::DemiBold), theme.scheme.onSurface, row);
        value->setObjectName(key + QStringLiteral("-value"));
        value->setMinimumWidth(64);
        layout->addWidget(value);
        slider->setParent(row);
        layout->addWidget(slider, 1);
        layout->addWidget(kit::createPlainLabel(bound, theme.font(12), colors.secondaryText, row));
        return row;
    };
    // The third argument is a number of steps, not minutes: a range from 10 to 120 would give (120
    // - 10) / 5 = 22. The range should be a multiple of 5, or the division cuts off the rest and
    // the maximum cannot be reached.
    m_autoPauseMinutes = makeSlider(QStringLiteral("settings-auto-pause-minutes"), core::kAutoPauseMinutesMin,
                                    (core::kAutoPauseMinutesMax - core::kAutoPauseMinutesMin) / 5,
                                    [](int minutes) { viewNotifier().updateAutoPauseMinutes(minutes); });
    m_autoPauseMinutes->setAccessibleName(QStringLiteral("无发言自动暂停时长"));
    // The bound is fixed text, not derived from the maximum constant, so a change of the constant
    // needs a change here. The row is kept in a member because refresh() hides it while automatic
    // pausing is off.
    m_autoPauseMinutesRow = sliderRow(m_autoPauseMinutesValue, m_autoPauseMinutes, QStringLiteral("120 分钟"),
                                      QStringLiteral("settings-auto-pause-minutes"));
    autoPause->addChild(m_autoPauseMinutesRow);
    auto* timeoutLine = kit::createPlainLabel(QStringLiteral("暂停超过此时长自动结束会议"), theme.font(13),
                                              theme.scheme.onSurface, autoPause);
    timeoutLine->setContentsMargins(16, 8, 16, 0);
    autoPause->addChild(timeoutLine);
    m_pauseTimeout =
        makeSlider(QStringLiteral("settings-pause-timeout-minutes"), core::kPauseTimeoutMinutesMin,
                   (core::kPauseTimeoutMinutesMax - core::kPauseTimeoutMinutesMin) / 5,
                   [](int minutes) { viewNotifier().updatePauseTimeoutMinutes(minutes); });
    m_pauseTimeout->setAccessibleName(QStringLiteral("暂停超过此时长自动结束会议"));
    // This row is not kept, as it stays visible even when automatic pausing is off.
    autoPause->addChild(sliderRow(m_pauseTimeoutValue, m_pauseTimeout, QStringLiteral("240 分钟"),
                                  QStringLiteral("settings-pause-timeout-minutes")));
    column->addWidget(autoPause);

    // 5. Close behaviour.
    auto* close =
        new SettingsCard(QStringLiteral("关闭行为"),
                         QStringLiteral("点击窗口关闭按钮（X）时的行为；会议录制中始终先确认"), this);
    // The choices must stand in the order of kCloseBehaviors, since the index of the clicked radio
    // selects the value from that array.
    m_closeBehavior =
        makeChoices(QStringLiteral("settings-close-behavior"),
                    {{QStringLiteral("settings-close-behavior-ask"), QStringLiteral("每次询问")},
                     {QStringLiteral("settings-close-behavior-tray"), QStringLiteral("隐藏到系统托盘")},
                     {QStringLiteral("settings-close-behavior-exit"), QStringLiteral("直接退出")}},
                    [this](int index) {
                        viewNotifier().updateCloseBehavior(kCloseBehaviors[index]);
                        platform::detach(kTag, saveSettingsWithNotice(this));
                    });
    close->addChild(m_closeBehavior.box);
    column->addWidget(close);

    // 6. Proxy.
    auto* proxy =
        new SettingsCard(QStringLiteral("代理设置"), QStringLiteral("配置网络代理重启应用后生效"), this);
    SettingsRowLabels proxyLabels;
    // The tile hands its labels back through the last argument. The subtitle starts empty and gets
    // the proxy summary from refresh().
    proxy->addChild(createSettingsTile(
        kit::AppIcon::network, QStringLiteral("网络代理"), QString(),
        [this] { platform::detach(kTag, openNetworkSettings(QPointer<QWidget>(this))); },
        QStringLiteral("settings-network-proxy-row"), proxy, &proxyLabels));
    m_proxySubtitle = proxyLabels.subtitle;
    column->addWidget(proxy);
    column->addStretch(1);

    // Both watches lead to the same full refresh, because the controls depend on both: the view
    // gives their values, the load state decides whether they are enabled. The direct call below
    // draws the present state without waiting for a change.
    m_viewWatch = platform::providers().watch(core::settingsViewProvider, [this](const auto&) { refresh(); });
    m_loadWatch =
        platform::providers().watch(core::settingsControllerProvider, [this](const auto&) { refresh(); });
    refresh();
}

// Builds an exclusive column of radios whose group ids are their positions in the list. The same
// number is passed to the callback and used by refresh() to check a button, so the order of the
// choices is part of the contract with the caller.
GeneralSettingsBody::ChoiceGroup
GeneralSettingsBody::makeChoices(const QString& key, const QList<std::pair<QString, QString>>& choices,
                                 const std::function<void(int)>& onChoose)
{
    ChoiceGroup group;
    group.box = new QWidget(this);
    group.box->setObjectName(key + QStringLiteral("-group"));
    auto* column = new QVBoxLayout(group.box);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    group.buttons = new QButtonGroup(group.box);
    group.buttons->setExclusive(true);
    for (int i = 0; i < choices.size(); ++i) {
        auto* radio = new SettingsRadioRow(choices[i].second, group.box);
        radio->setObjectName(choices[i].first);
        group.buttons->addButton(radio, i);
        column->addWidget(radio);
        // By the time clicked arrives Qt has already checked the radio, so returning alone would
        // leave a choice on the screen that was never stored; refresh() checks the stored one
        // again.
        connect(radio, &QAbstractButton::clicked, this, [this, i, onChoose] {
            if (m_refreshing || !settingsLoaded()) {
                refresh(); // inert until loaded: the choice shown stays
                return;
            }
            onChoose(i);
        });
    }
    group.dim = new QGraphicsOpacityEffect(group.box);
    // The box takes ownership of the effect, so the pointer in the group is valid only as long as
    // the box and its effect are.
    group.box->setGraphicsEffect(group.dim);
    return group;
}

// Builds a slider that reports minutes and starts the save itself. During a drag every new
// position updates the view state, but saving waits for the release; other moves are saved at
// once.
QSlider* GeneralSettingsBody::makeSlider(const QString& key, int minimum, int steps,
                                         const std::function<void(int)>& onValue)
{
    // Positions count steps of 5 from the minimum.
    auto* slider = new SectionSlider(Qt::Horizontal, this);
    // Strong focus comes by Tab or click but not by the wheel. With a policy that includes the
    // wheel, scrolling over the slider could focus it and defeat the check in SectionSlider.
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setObjectName(key);
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Tracking makes valueChanged fire during the drag, so the minutes shown beside the slider
    // follow the thumb.
    slider->setTracking(true);
    connect(slider, &QSlider::valueChanged, this, [this, slider, minimum, onValue](int position) {
        // setValue() in refresh() also lands here. Without this test a refresh would store the
        // rounded value: with a minimum of 10, a stored 32 gives position 4, which would be
        // written back as 30.
        if (m_refreshing) {
            return;
        }
        // With a minimum of 10, position 7 means 10 + 5 * 7 = 45 minutes.
        onValue(minimum + 5 * position);
        // A key or the wheel moves the slider without any drag: stored at once, as no release follows.
        if (!slider->isSliderDown()) {
            platform::detach(kTag, saveSettingsWithNotice(this));
        }
    });
    // The end of a drag stores the last value once, instead of once for each position passed.
    connect(slider, &QSlider::sliderReleased, this,
            [this] { platform::detach(kTag, saveSettingsWithNotice(this)); });
    return slider;
}

// Writes the state of both providers into all controls. It can run at any time, even during a
// drag, and must not cause a save.
void GeneralSettingsBody::refresh()
{
    const core::SettingsViewState view = platform::providers().read(core::settingsViewProvider);
    const core::SettingsLoadState load = platform::providers().read(core::settingsControllerProvider);
    // Set before the first control is touched and cleared after the last. An early return in
    // between would leave it set, and the sliders would then ignore the user.
    m_refreshing = true;
    // If no entry matches the stored language, no button is touched and the previous mark stays.
    for (int i = 0; i < 6; ++i) {
        if (kLanguages[i] == view.asrLanguage) {
            checkButton(m_language.buttons, i);
        }
    }
    checkButton(m_noteStyle.buttons, view.noteStyle == core::NoteStyle::detailed ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        if (kCloseBehaviors[i] == view.closeBehavior) {
            checkButton(m_closeBehavior.buttons, i);
        }
    }
    // Until the settings are loaded the groups are dimmed and disabled, so the values shown before
    // that cannot be edited and saved over the stored ones.
    setGroupEnabled(m_language, load.loaded);
    setGroupEnabled(m_noteStyle, load.loaded);
    setGroupEnabled(m_closeBehavior, load.loaded);

    m_autoPause->toggle()->setChecked(view.autoPauseEnabled);
    m_autoPause->toggle()->setEnabled(load.loaded);
    m_autoPause->setSubtitle(view.autoPauseEnabled
                                 ? QStringLiteral("无发言 ") + QString::number(view.autoPauseMinutes) +
                                       QStringLiteral(" 分钟后自动暂停")
                                 : QStringLiteral("已关闭"));
    // Only the row is hidden; the minutes stay in the state and are there again when the switch is
    // turned on.
    m_autoPauseMinutesRow->setVisible(view.autoPauseEnabled);
    // The label, tooltip and accessible description take the minutes from the state, not from the
    // slider, so a value between two steps is still shown exactly.
    m_autoPauseMinutesValue->setText(minutesText(view.autoPauseMinutes));
    m_autoPauseMinutes->setToolTip(minutesText(view.autoPauseMinutes));
    m_autoPauseMinutes->setAccessibleDescription(minutesText(view.autoPauseMinutes));
    // While the user holds the thumb its position belongs to the drag, and setting it from here
    // could pull it away. Otherwise the minutes are turned back into steps: 45 with a minimum of
    // 10 gives (45 - 10) / 5 = 7.
    if (!m_autoPauseMinutes->isSliderDown()) {
        m_autoPauseMinutes->setValue((view.autoPauseMinutes - core::kAutoPauseMinutesMin) / 5);
    }
    m_autoPauseMinutes->setEnabled(load.loaded);
    m_pauseTimeoutValue->setText(minutesText(view.pauseTimeoutMinutes));
    m_pauseTimeout->setToolTip(minutesText(view.pauseTimeoutMinutes));
    m_pauseTimeout->setAccessibleDescription(minutesText(view.pauseTimeoutMinutes));
    // The same rule as for the slider above: no position is written during a drag.
    if (!m_pauseTimeout->isSliderDown()) {
        m_pauseTimeout->setValue((view.pauseTimeoutMinutes - core::kPauseTimeoutMinutesMin) / 5);
    }
    m_pauseTimeout->setEnabled(load.loaded);

    m_proxySubtitle->setText(proxySummary(load));
    refreshTerms(load);
    m_refreshing = false;
}

// Chooses what the terms card shows. The widget is replaced only when its kind changes; otherwise
// it stays, so that an unrelated settings change does not take away the field the user is typing
// in.
void GeneralSettingsBody::refreshTerms(const core::SettingsLoadState& load)
{
    enum class Shown { nothing, failure, editor };
    const Shown wanted = !load.loaded               ? Shown::nothing
                         : load.workTermsLoadFailed ? Shown::failure
                                                    : Shown::editor;
    // The object name doubles as the mark of the kind shown. It must equal the name given to the
    // widget below, or each refresh would rebuild the content.
    const QString wantedKey = wanted == Shown::failure  ? QStringLiteral("settings-work-terms-failure")
                              : wanted == Shown::editor ? QStringLiteral("settings-work-terms")
                                                        : QString();
    // The box holds one widget at most, so the first item is all there is to compare.
    QWidget* current = m_termsBox->count() > 0 ? m_termsBox->itemAt(0)->widget() : nullptr;
    if (current != nullptr && current->objectName() == wantedKey) {
        if (m_termsEditor) {
            m_termsEditor->setTerms(load.workTerms);
        }
        return;
    }
    if (current != nullptr) {
        // Taken out of the layout at once, because the deletion comes later: otherwise the next
        // refresh would still find the old widget at position 0. Hiding it keeps it off the screen
        // until then.
        m_termsBox->removeWidget(current);
        current->hide();
        current->deleteLater(); // maybe inside its own click
    }
    // Before the load the whole container is hidden, so its margins leave no gap in the card.
    m_termsContent->setVisible(wanted != Shown::nothing);
    if (wanted == Shown::nothing) {
        return;
    }
    if (wanted == Shown::editor) {
        // The editor starts with the loaded terms and reports edits through the callback, which
        // saves the list it is given.
        m_termsEditor = new kit::TermsEditor(
            load.workTerms, [this](QStringList terms) { onTermsChanged(std::move(terms)); },
            QStringLiteral("settings-work-terms-input"), m_termsContent);
        m_termsEditor->setObjectName(QStringLiteral("settings-work-terms"));
        m_termsBox->addWidget(m_termsEditor);
        // Made once the settings load: Tab reaches the terms between 识别语言 and 纪要风格, where
        // their card stands, not after 网络代理.
        kit::takeTurnWhereHeld(m_termsContent);
        return;
    }
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* failure = new QWidget(m_termsContent);
    failure->setObjectName(wantedKey);
    auto* row = new QHBoxLayout(failure);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* line = kit::createPlainLabel(QStringLiteral("术语加载失败，加载成功前不可编辑"), theme.font(13),
                                         theme.scheme.error, failure);
    line->setObjectName(QStringLiteral("settings-work-terms-failure-text"));
    row->addWidget(line, 1);
    QPushButton* retry = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试加载"), failure);
    retry->setObjectName(QStringLiteral("settings-work-terms-retry"));
    // A successful reload needs no handling here: once the load state changes, its watch runs
    // refresh(), which puts the editor in place of this row.
    connect(retry, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, reloadTermsWithNotice(QPointer<QWidget>(this))); });
    row->addWidget(retry);
    m_termsBox->addWidget(failure);
    // The failure row is also made late, so its retry button needs the same place in the Tab order
    // as the editor.
    kit::takeTurnWhereHeld(m_termsContent);
}

void GeneralSettingsBody::onTermsChanged(QStringList terms)
{
    platform::detach(kTag, saveTermsWithNotice(QPointer<QWidget>(this), std::move(terms)));
}

// Saves the whole list and reports the outcome on the page if it still exists. The parameters are
// values, so they live in the coroutine across the wait, and the list is still at hand for a
// retry.
QCoro::Task<void> saveTermsWithNotice(QPointer<QWidget> context, QStringList terms)
{
    QCoro::Task<core::WorkTermsSaveResult> save =
        platform::providers().notifier(core::settingsControllerProvider).saveWorkTerms(terms);
    const core::WorkTermsSaveResult result = co_await std::move(save);
    // The save has run its course by now; a missing page only means that there is nowhere to show
    // the result.
    if (!context) {
        co_return;
    }
    // A blocked save is told apart from a failed one and offers no 重试, since the terms have to be
    // loaded first.
    if (result.blocked) {
        kit::showAppError(context, QStringLiteral("术语加载未完成，本次更改未保存，请重试加载"));
        co_return;
    }
    if (result.saved) {
        // Removes the message now on the screen before the new one. It may be an earlier failure
        // whose 重试 still holds the older list, and pressing it would save that list over this one.
        if (const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context)) {
            kit::SnackBarMessenger::of(messenger)->hideCurrent();
        }
        kit::showAppSuccess(context, QStringLiteral("已保存，下一场会议生效"));
        core::trackEvent(QStringLiteral("terms_edited"));
        co_return;
    }
    if (!result.error) {
        co_return; // dropped at a sign-out: nothing was tried
    }
    kit::SnackBarOptions options;
    options.type = kit::AppSnackBarType::error;
    // The action keeps its own copy of the list and calls this function again, so a retry saves
    // the terms of this attempt and can itself end in another retry. The page is held weakly, so
    // the message does not depend on it staying alive.
    options.snackAction = kit::SnackBarAction{QStringLiteral("重试"), [context, terms] {
                                                  platform::detach(kTag, saveTermsWithNotice(context, terms));
                                              }};
    kit::showAppSnackBar(context,
                         QStringLiteral("保存失败：") + *result.error + QStringLiteral("（本次更改未保存）"),
                         std::move(options));
}

} // namespace norvale::settings
