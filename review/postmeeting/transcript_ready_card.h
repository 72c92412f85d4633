#pragma once

// What the minutes pane shows when the transcript is there but no minutes text yet: the counts of
// the transcript, the generate button and a way to the transcript itself.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace norvale::review {

class GenerateMinutesButton;

// "本场会议的转写内容已就绪" without segments, else "共 <segments> 段转写 · <speakers> 位说话人".
QString transcriptReadyLine(int segments, int speakers);

class TranscriptReadyCard : public QWidget {
    Q_OBJECT
public:
    TranscriptReadyCard(std::function<void()> onGenerate, std::function<void()> onViewTranscript,
                        QWidget* parent = nullptr);

    // `enabled`: neither generating nor cooling down.
    void setGenerating(bool generating, bool enabled);
    void setCounts(int segments, int speakers);

    GenerateMinutesButton* generateButton() const { return m_generate; }

private:
    QLabel* m_line;
    GenerateMinutesButton* m_generate;
};

} // namespace norvale::review
