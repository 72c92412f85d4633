#pragma once

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace norvale::kit {

// Draws the progress ring's arc, three quarters of a circle inset by `inset` in `box`, its start
// turned by `angle` degrees.
void paintRingArc(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, qreal inset,
                  qreal angle);

// A turning arc in the primary colour: the one progress ring of the application (the splash, the
// loading views of lists and pages, and, smaller, the busy buttons). It turns only while it is shown,
// so a ring that was hidden when its work ended no longer wakes the UI thread; with reduce-motion on
// it stands still.
class LoadingRing : public QWidget {
    Q_OBJECT
public:
    explicit LoadingRing(QWidget* parent = nullptr, int size = 36, qreal stroke = 3.5, qreal inset = 4);

    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
    qreal m_angle = 0;
    qreal m_stroke;
    qreal m_inset;
};

// A progress ring centred in the space it is given (key `app-loading-view`), shown while a list or a
// page loads.
QWidget* buildLoadingView(QWidget* parent = nullptr);

} // namespace norvale::kit
