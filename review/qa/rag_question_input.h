#pragma once

#include <QPlainTextEdit>

class QInputMethodEvent;

namespace norvale::review {

// The question field: plain text, 1 to 4 visible lines (it scrolls beyond). Enter without Shift
// (outside an input-method composition, and not a key repeat) inserts nothing and asks to submit;
// Shift+Enter inserts a line break.
class RagQuestionInput : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMinVisibleLines = 1;
    static constexpr int kMaxVisibleLines = 4;

    explicit RagQuestionInput(QWidget* parent = nullptr);

    // Whether an input-method composition is in progress.
    bool isComposing() const;
    // How many lines are visible at the current text (1 to 4).
    int visibleLines() const { return m_visibleLines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    int heightFor(int lines) const;

    int m_visibleLines = kMinVisibleLines;
    bool m_preedit = false;
};

} // namespace norvale::review
