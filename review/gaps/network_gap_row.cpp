/*
 * Builds the hint box for network gaps in two sizes that share one private constructor. That
 * constructor lays out an icon and a label, then subscribes to the settings and writes the first
 * text. The length is fixed at construction, so later setting changes only swap the advice in the
 * sentence.
 */
#include "review/gaps/network_gap_row.h"

#include "core/config/settings_view_notifier.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "platform/state/provider_container.h"
#include "review/gaps/network_gaps.h"

#include <QHBoxLayout>
#include <QLabel>

namespace norvale::review {

NetworkGapRow::NetworkGapRow(const core::NetworkGap& gap, QWidget* parent)
    : NetworkGapRow(gapSeconds(gap), Variant::row, parent)
{
}

NetworkGapRow* NetworkGapRow::banner(qint64 totalSeconds, QWidget* parent)
{
    // Made with new, so the parent owns the banner when one is given; without a parent that falls
    // to the caller.
    return new NetworkGapRow(totalSeconds, Variant::banner, parent);
}

NetworkGapRow::NetworkGapRow(qint64 seconds, Variant variant, QWidget* parent)
    : QFrame(parent), m_seconds(seconds)
{
    const bool isBanner = variant == Variant::banner;
    setObjectName(isBanner ? QStringLiteral("network-gap-banner") : QStringLiteral("network-gap-row"));
    const kit::AppColors& colors = kit::appColorsOf(parent);
    // The selector uses the object name, which must therefore be set first. It keeps the border
    // and background on this frame, away from the icon and label inside.
    setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(objectName(), kit::cssColor(colors.warningBackground), kit::cssColor(colors.warningBorder)));
    auto* row = new QHBoxLayout(this);
    const int margin = isBanner ? 14 : 10;
    row->setContentsMargins(margin, isBanner ? 12 : 8, margin, isBanner ? 12 : 8);
    row->setSpacing(8);
    row->addWidget(new kit::AppIconView(kit::AppIcon::cloudOff, isBanner ? 18 : 16, colors.warningText, this),
                   0, Qt::AlignTop);
    // Created before the subscription below, because the callback writes into this label.
    m_text = kit::createPlainLabel(QString(), kit::appThemeOf(parent).font(13), colors.warningText, this);
    m_text->setObjectName(QStringLiteral("network-gap-hint"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);

    platform::ProviderContainer& container = platform::providers();
    m_settings = container.watch(core::settingsViewProvider, [this](const core::SettingsViewState& settings) {
        rebuildText(settings.recordingEnabled);
    });
    // Gives the label its first text from the current setting, without waiting for a change.
    rebuildText(container.read(core::settingsViewProvider).recordingEnabled);
}

QString NetworkGapRow::hintText() const
{
    return m_text->text();
}

void NetworkGapRow::rebuildText(bool recordingEnabled)
{
    m_text->setText(networkGapHintText(formatGapDuration(m_seconds), recordingEnabled));
}

} // namespace norvale::review
