#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace norvale::kit {

// An on/off switch: a rounded track with a round thumb that slides to the end when on. It is a
// checkable button, so a click, Space, Enter or Return toggles it and reports `clicked(bool)` with
// the new value; setChecked from code reports only `toggled`. Disabled, it is drawn faded and takes
// no input.
class AppSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // regular: a 44 x 24 track; compact: a 32 x 18 one for a row of small text.
    enum class Size { regular, compact };

    explicit AppSwitch(QWidget* parent = nullptr);
    explicit AppSwitch(Size size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Where the thumb is drawn, 0 (off) to 1 (on).
    qreal thumbPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void checkStateSet() override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animateTo(bool on);

    Size m_size;
    qreal m_position = 0;
    QVariantAnimation* m_slide;
};

} // namespace norvale::kit
