#pragma once

// The settings area: the section navigation on the left and the chosen section on the right, one
// page for all five section routes (the router hands it each new location).
//
//     .build = [](const RouteMatch& match) -> QWidget* {
//         return new SettingsSectionHost(SettingsSectionView::fromMatch(match)); },
//     .pageKey = QStringLiteral("settings-section-host")

#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "settings/settings_section_view.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QGridLayout;
class QScrollArea;

namespace norvale::core {
struct SettingsLoadState;
} // namespace norvale::core

namespace norvale::settings {

class SettingsNavigation;

inline constexpr int kSettingsFadeMs = 200;
inline constexpr int kSettingsContentMaxWidth = 760;

// Key page-settings. A new location swaps title and body with a 200 ms cross-fade (both stacked,
// top-centred, while it runs) and scrolls the content to the top. Shows "设置加载失败，显示为默认值"
// once for each failed settings load.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsSectionView view, QWidget* parent = nullptr);
    ~SettingsPage() override;

    void setView(SettingsSectionView view);
    const SettingsSectionView& view() const { return m_view; }

    SettingsNavigation* navigation() const { return m_navigation; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The section shown (key page-settings-<segment>); the outgoing one is gone once the fade ends.
    QWidget* content() const { return m_content; }
    // The running cross-fade, or null.
    QVariantAnimation* fade() const { return m_fade; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent(const SettingsSectionView& view);
    // Content as wide as the column allows, at most 760.
    void fitContentWidth();
    void crossFadeTo(QWidget* incoming);
    void finishFade();
    void onLoadState(const core::SettingsLoadState& state);
    void showLoadFailedNotice();

    SettingsSectionView m_view;
    SettingsNavigation* m_navigation = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_stage = nullptr;
    QGridLayout* m_stack = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_outgoing;
    QPointer<QVariantAnimation> m_fade;
    bool m_previousLoadFailed = false;
    platform::Subscription m_loadWatch;
};

// The routed page of the five section routes (key settings-section-host) around one SettingsPage.
class SettingsSectionHost : public QWidget, public platform::RoutedPage {
    Q_OBJECT
public:
    explicit SettingsSectionHost(SettingsSectionView view, QWidget* parent = nullptr);

    void routeUpdated(const platform::RouteMatch& match) override;
    SettingsPage* page() const { return m_page; }

private:
    SettingsPage* m_page;
};

} // namespace norvale::settings
