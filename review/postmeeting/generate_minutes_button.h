#pragma once

// The button that asks for minutes: "生成智能纪要" with a sparkle, or "正在生成智能纪要" with a small
// progress ring while they are being generated.

#include <QPushButton>

class QLabel;
class QStackedWidget;

namespace norvale::review {

class GenerateMinutesButton : public QPushButton {
    Q_OBJECT
public:
    explicit GenerateMinutesButton(const QString& key, QWidget* parent = nullptr);

    void setGenerating(bool generating);
    bool generating() const { return m_generating; }
    // The label shown now.
    QString label() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateLabelColor();

    bool m_generating = false;
    QStackedWidget* m_icon;
    QLabel* m_label;
};

} // namespace norvale::review
