#pragma once

// The frame of every onboarding step: its content centred and scrollable, at most 384 wide, and the
// step indicator at the bottom.

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace norvale::shell {

// Three marks (the current one a bar) and "第 <n> 步 / 共 3 步".
class OnboardingStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingStepIndicator(int step, QWidget* parent = nullptr);
    int step() const { return m_step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_step;
};

class OnboardingStepFrame : public QWidget {
    Q_OBJECT
public:
    // `key` is the frame's objectName; `step` counts from 0.
    OnboardingStepFrame(const QString& key, int step, QWidget* parent = nullptr);
    // Where the step puts its content, top to bottom.
    QVBoxLayout* content() const { return m_content; }
    QWidget* contentBox() const { return m_box; }

private:
    QVBoxLayout* m_content = nullptr;
    QWidget* m_box = nullptr;
};

} // namespace norvale::shell
