#pragma once

// Small widgets of the question-answering views: the round send button.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace norvale::review {

// The round send button; while busy it shows a small progress arc instead of the plane, turning
// only while the button is shown.
class RagSendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RagSendButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    bool isTurning() const;
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTurning();

    bool m_busy = false;
    qreal m_angle = 0;
    QVariantAnimation* m_turn;
};

} // namespace norvale::review
