/*
 * Shows a centred card offering two ways on from a finished transcript: generating the minutes or
 * reading the transcript. The constructor builds the widgets once and wires both buttons to the
 * caller's callbacks. Later updates touch only the kept count line and generate button, through
 * setCounts and setGenerating.
 */
#include "review/postmeeting/transcript_ready_card.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "review/postmeeting/generate_minutes_button.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::review {

// For 12 segments and 3 speakers this gives "共 12 段转写 · 3 位说话人". Zero or negative segments give
// the general line, whatever the speaker count.
QString transcriptReadyLine(int segments, int speakers)
{
    if (segments <= 0) {
        return QStringLiteral("本场会议的转写内容已就绪");
    }
    return QStringLiteral("共 %1 段转写 · %2 位说话人").arg(segments).arg(speakers);
}

TranscriptReadyCard::TranscriptReadyCard(std::function<void()> onGenerate,
                                         std::function<void()> onViewTranscript, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postmeeting-transcript-ready"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);
    column->addWidget(new kit::AppIconView(kit::AppIcon::sparkle, 40, theme.scheme.primary, this), 0,
                      Qt::AlignHCenter);
    QLabel* title = kit::createPlainLabel(QStringLiteral("转写已完成"), theme.font(16, QFont::DemiBold),
                                          colors.text, this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // Zero counts select the general line, so the card reads properly before setCounts is first
    // called.
    m_line = kit::createPlainLabel(transcriptReadyLine(0, 0), theme.font(13), colors.secondaryText, this);
    m_line->setObjectName(QStringLiteral("postmeeting-transcript-ready-line"));
    column->addWidget(m_line, 0, Qt::AlignHCenter);
    m_generate = new GenerateMinutesButton(QStringLiteral("postmeeting-generate-empty"), this);
    m_generate->setFixedSize(220, 40);
    // The callback is called without a test, and an empty std::function throws when called, so
    // both callbacks must be set.
    connect(m_generate, &QPushButton::clicked, this, [onGenerate = std::move(onGenerate)] { onGenerate(); });
    column->addWidget(m_generate, 0, Qt::AlignHCenter);
    QPushButton* view =
        kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("直接查看转写原文"), this);
    view->setObjectName(QStringLiteral("postmeeting-view-transcript"));
    connect(view, &QPushButton::clicked, this,
            [onViewTranscript = std::move(onViewTranscript)] { onViewTranscript(); });
    column->addWidget(view, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void TranscriptReadyCard::setGenerating(bool generating, bool enabled)
{
    m_generate->setGenerating(generating);
    // Enabling is passed separately because the button can be barred while nothing is generating,
    // as during the page's cooldown. It is applied last, so `enabled` decides the final state.
    m_generate->setEnabled(enabled);
}

void TranscriptReadyCard::setCounts(int segments, int speakers)
{
    m_line->setText(transcriptReadyLine(segments, speakers));
}

} // namespace norvale::review
