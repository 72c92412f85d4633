#pragma once

#include <QPointer>
#include <QWidget>

namespace norvale::shell {

// A modal layer inside a window: it covers the whole window with a scrim, holds one card in its
// centre and keeps pointer and keyboard input away from everything below it. It never runs an event
// loop of its own: whoever opens it learns the outcome from its signals (or awaits a completer).
//
// A click on the scrim beside the card or the Escape key asks to dismiss (dismissRequested); Tab
// moves the focus only among the card's controls. Closing the overlay gives the focus back to the
// widget that had it before.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers the window of `context` (which must not be null); `card` is reparented into it.
    ModalOverlay(QWidget* context, QWidget* card);
    ~ModalOverlay() override;

    QWidget* card() const { return m_card; }

    // Shows the overlay on top of everything else in its window and moves the focus into it.
    void open();
    // Hides the overlay and deletes it later.
    void dismiss();

Q_SIGNALS:
    // The scrim was clicked or Escape was pressed.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToWindow();
    bool contains(const QObject* object) const;

    QWidget* m_window;
    QWidget* m_card;
    QPointer<QWidget> m_previousFocus;
    QColor m_scrim;
};

} // namespace norvale::shell
