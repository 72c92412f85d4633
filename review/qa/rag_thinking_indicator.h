#pragma once

#include "review/qa/rag_qa_state.h"

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace norvale::review {

// "正在回顾会议内容", "正在检索相关片段", "正在组织回答", or empty for `none`.
QString ragThinkingStageLabel(RagThinkingStage stage);

// The opacity of dot `index` (0, 1, 2) at `t` of the 1.2-second wave (0 to 1): a brightness wave that
// runs from the first dot to the third.
qreal ragThinkingDotOpacity(qreal t, int index);

// What an answer awaited without text shows: a sparkle, the stage's label and three pulsing dots. A
// new label cross-fades over the old one. The dots pulse while the indicator is shown.
class RagThinkingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWaveMs = 1200;
    static constexpr int kCrossFadeMs = 200;

    explicit RagThinkingIndicator(RagThinkingStage stage, QWidget* parent = nullptr);

    RagThinkingStage stage() const { return m_stage; }
    void setStage(RagThinkingStage stage);
    // The label being shown (the new one while it fades in).
    QString label() const { return ragThinkingStageLabel(m_stage); }

    QSize sizeHint() const override;
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    RagThinkingStage m_stage;
    QString m_previousLabel;
    qreal m_wave = 0;
    qreal m_fade = 1;
    QVariantAnimation* m_waveAnimation;
    QVariantAnimation* m_fadeAnimation;
};

} // namespace norvale::review
