#pragma once

// The small layout pieces every settings section is made of:
//
//     auto* card = new SettingsCard(QStringLiteral("代理设置"),
//     QStringLiteral("配置网络代理重启应用后生效"));
//     card->addChild(createSettingsTile(kit::AppIcon::network, QStringLiteral("网络代理"), summary,
//                                       [] { ... }, QStringLiteral("settings-network-proxy-row"), card));
//     column->addWidget(new SettingsSectionTitle(QStringLiteral("隐私")));

#include "kit/app_icons.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace norvale::kit {
class AppSwitch;
} // namespace norvale::kit

namespace norvale::settings {

// A titled group: the optional title (semibold), the optional subtitle (small, secondary) and, when
// it has children or neither header, a rounded bordered box spanning the width that holds them.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(std::optional<QString> title = std::nullopt,
                          std::optional<QString> subtitle = std::nullopt, QWidget* parent = nullptr);

    // Appends a child to the box (shown from then on).
    void addChild(QWidget* child);
    QFrame* box() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QFrame* m_box = nullptr;
    QVBoxLayout* m_children = nullptr;
};

// A semibold heading in the secondary colour between groups of cards.
class SettingsSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionTitle(const QString& text, QWidget* parent = nullptr);
};

// The two lines of a row: `title` (semibold) above `subtitle` (small, secondary); the labels are
// keyed `<key>-title` and `<key>-subtitle`.
struct SettingsRowLabels {
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};

// A tappable row keyed `key`: a rounded badge with `icon`, the two lines and a chevron. Tapping
// anywhere on it runs `onTap`. `labels`, when given, receives the two labels.
QWidget* createSettingsTile(kit::AppIcon icon, const QString& title, const QString& subtitle,
                            std::function<void()> onTap, const QString& key, QWidget* parent,
                            SettingsRowLabels* labels = nullptr);

// A tappable row without badge: the two lines and a chevron.
QWidget* createSettingsListRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                               const QString& key, QWidget* parent, SettingsRowLabels* labels = nullptr);

// A row with the two lines and a switch at the end (the switch keyed `key`). The caller connects
// the switch's clicked(bool).
class SettingsSwitchRow : public QWidget {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString& title, const QString& key, QWidget* parent = nullptr);

    kit::AppSwitch* toggle() const { return m_switch; }
    void setSubtitle(const QString& text);
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    kit::AppSwitch* m_switch;
    QLabel* m_subtitle;
};

} // namespace norvale::settings
