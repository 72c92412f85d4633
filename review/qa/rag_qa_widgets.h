#pragma once

// Small widgets of the question-answering views: a compact switch, a one-line label that cuts its
// text with an ellipsis, and the round send button.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace norvale::review {

// A compact on/off switch; `clicked(bool)` tells the new value the user chose.
class RagSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit RagSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Plain text on one line, cut with an ellipsis when the widget is too narrow.
class RagElidedLabel : public QWidget {
    Q_OBJECT
public:
    RagElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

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
