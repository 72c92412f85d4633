/*
 * Supplies the building blocks of the settings pages: a card with an optional heading, a section
 * title, tappable rows and a row with a switch. Both kinds of tappable row come from tappableRow()
 * and differ only in the icon, and twoLines() lays out the title and subtitle for these and for
 * the switch row. One key names the parts of a row: the tile or switch gets the key itself, the
 * labels get it with "-title" and "-subtitle" added. Colours and fonts are read from the theme
 * once, when a widget is built.
 */
#include "settings/settings_card.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/hover_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

// `title` picks between two looks: larger, semi-bold text in the main colour, or smaller text in
// the secondary one. Both wrap, so long texts grow in height instead of widening the page.
QLabel* lineLabel(const QString& text, bool title, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    QLabel* label =
        title ? kit::createPlainLabel(text, theme.font(14, QFont::DemiBold), theme.scheme.onSurface, parent)
              : kit::createPlainLabel(text, theme.font(12), kit::appColorsOf(parent).secondaryText, parent);
    label->setWordWrap(true);
    return label;
}

// The two lines, filling the width.
QWidget* twoLines(const QString& title, const QString& subtitle, const QString& key, QWidget* parent,
                  SettingsRowLabels* labels)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* titleLabel = lineLabel(title, true, box);
    titleLabel->setObjectName(key + QStringLiteral("-title"));
    QLabel* subtitleLabel = lineLabel(subtitle, false, box);
    subtitleLabel->setObjectName(key + QStringLiteral("-subtitle"));
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    // `labels` is an optional output: a caller that wants to change the texts later receives both
    // pointers, others pass null. The labels belong to the box, so the pointers are valid only as
    // long as it exists.
    if (labels != nullptr) {
        *labels = {titleLabel, subtitleLabel};
    }
    return box;
}

// Lays out badge, texts and chevron in a content widget and wraps it in a HoverBuilder, which gets
// the tap callback. The returned widget is that wrapper, not the content.
QWidget* tappableRow(std::optional<kit::AppIcon> icon, const QString& title, const QString& subtitle,
                     std::function<void()> onTap, const QString& key, QWidget* parent,
                     SettingsRowLabels* labels)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    // Without an icon the badge is left out entirely, so the texts start at the left margin of 16
    // instead of after a gap of its size.
    if (icon) {
        auto* badge = new QFrame(content);
        badge->setFixedSize(36, 36);
        badge->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 10px;").arg(kit::cssColor(colors.subtleSurface)));
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(8, 8, 8, 8);
        badgeLayout->addWidget(new kit::AppIconView(*icon, 20, colors.settingsIcon, badge));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // The stretch of 1 gives the texts the spare width and pushes the chevron to the right edge.
    row->addWidget(twoLines(title, subtitle, key, content, labels), 1);
    row->addWidget(new kit::AppIconView(kit::AppIcon::chevronRight, 18, colors.secondaryText, content), 0,
                   Qt::AlignVCenter);
    auto* tile = new kit::HoverBuilder(content, std::move(onTap), 12, std::nullopt, parent);
    tile->setObjectName(key);
    tile->setLabel(title);
    (void)theme;
    return tile;
}

} // namespace

// Each heading line is created only when given; m_title and m_subtitle are assigned only in that
// case. The spacing follows from the same two values.
SettingsCard::SettingsCard(std::optional<QString> title, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (title) {
        m_title =
            kit::createPlainLabel(*title, theme.font(15, QFont::DemiBold), theme.scheme.onSurface, this);
        m_title->setWordWrap(true);
        m_title->setObjectName(QStringLiteral("settings-card-title"));
        column->addWidget(m_title);
    }
    if (subtitle) {
        // 4 pixels separate the subtitle from a title above it; a subtitle standing alone gets 8
        // pixels at the top instead.
        column->addSpacing(title ? 4 : 8);
        m_subtitle = kit::createPlainLabel(*subtitle, theme.font(12), colors.secondaryText, this);
        m_subtitle->setWordWrap(true);
        m_subtitle->setObjectName(QStringLiteral("settings-card-subtitle"));
        column->addWidget(m_subtitle);
    }
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("settings-card-box"));
    // The selector names the box, so border and background stay off the frames placed inside it,
    // such as icon badges. It must match the object name set above.
    m_box->setStyleSheet(QStringLiteral("QFrame#settings-card-box { background: %1; border: 1px solid %2; "
                                        "border-bottom-color: %3; border-radius: 12px; }")
                             .arg(kit::cssColor(theme.scheme.surface), kit::cssColor(colors.border),
                                  kit::cssColor(theme.scheme.outlineVariant)));
    m_children = new QVBoxLayout(m_box);
    m_children->setContentsMargins(4, 4, 4, 4);
    m_children->setSpacing(0);
    if (title || subtitle) {
        column->addSpacing(10);
    }
    column->addWidget(m_box);
    // Under a heading the box stays hidden until addChild() is called, so a card without children
    // shows no empty frame there. A card without any heading shows its box from the start.
    m_box->setVisible(!title && !subtitle);
}

// Children must come in through here and not through the layout, since this call also reveals a
// box that the constructor hid.
void SettingsCard::addChild(QWidget* child)
{
    m_children->addWidget(child);
    m_box->setVisible(true);
}

SettingsSectionTitle::SettingsSectionTitle(const QString& text, QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    QLabel* label = kit::createPlainLabel(text, theme.font(13, QFont::DemiBold),
                                          kit::appColorsOf(parent).secondaryText, this);
    label->setObjectName(QStringLiteral("settings-section-title"));
    column->addWidget(label);
}

// The icon is required here, unlike in createSettingsListRow(), which passes std::nullopt to the
// same helper.
QWidget* createSettingsTile(kit::AppIcon icon, const QString& title, const QString& subtitle,
                            std::function<void()> onTap, const QString& key, QWidget* parent,
                            SettingsRowLabels* labels)
{
    return tappableRow(icon, title, subtitle, std::move(onTap), key, parent, labels);
}

QWidget* createSettingsListRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                               const QString& key, QWidget* parent, SettingsRowLabels* labels)
{
    return tappableRow(std::nullopt, title, subtitle, std::move(onTap), key, parent, labels);
}

// The subtitle starts out empty and is filled by setSubtitle(). Its label is created right away,
// so the pointer kept in m_subtitle is set from construction on.
SettingsSwitchRow::SettingsSwitchRow(const QString& title, const QString& key, QWidget* parent)
    : QWidget(parent), m_switch(new kit::AppSwitch(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    SettingsRowLabels labels;
    row->addWidget(twoLines(title, QString(), key, this, &labels), 1);
    m_subtitle = labels.subtitle;
    m_switch->setObjectName(key);
    // The title is a separate label, so the switch needs it as an accessible name to be announced
    // with a meaning.
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void SettingsSwitchRow::setSubtitle(const QString& text)
{
    m_subtitle->setText(text);
}

} // namespace norvale::settings
