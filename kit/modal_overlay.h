#pragma once

#include <QPointer>
#include <QWidget>

namespace norvale::kit {

// The key (objectName) of the window's own title bar; a modal layer leaves it uncovered.
inline constexpr auto kWindowTitleBarKey = "window-title-bar";

// A modal layer inside a window: it covers the window below its title bar with a scrim, holds one
// card in its centre and keeps pointer and keyboard input away from everything below it. The title
// bar stays usable, so the window can still be moved and minimised. It never runs an event loop of
// its own: whoever opens it learns the outcome from its signals (or awaits a completer).
//
// A click on the scrim beside the card or the Escape key asks to dismiss (dismissRequested); Tab
// moves the focus only among the card's controls. Closing the overlay gives the focus back to the
// widget that had it before.
//
// A dialog opened for a page belongs to it: when the router lets that page go (or the page is
// destroyed), the overlay is dismissed and deleted, like a window closing under it.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers the window of `context` (which must not be null); `card` is reparented into it. A
    // context other than the window itself ties the overlay to the page holding it.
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
    // Hides the rest of the window (not the title bar) from a screen reader while the layer is
    // open, and shows it again.
    void coverWindow(bool covered);
    // The top of the covered area: the bottom of the title bar at the window's top, else 0.
    int coveredTop() const;
    bool contains(const QObject* object) const;
    // The context or one of its ancestors was let go by the router.
    bool contextRetired() const;

    QWidget* m_window;
    QWidget* m_card;
    QPointer<QWidget> m_context;
    QPointer<QWidget> m_previousFocus;
    QList<QPointer<QWidget>> m_covered;
    QColor m_scrim;
};

} // namespace norvale::kit
