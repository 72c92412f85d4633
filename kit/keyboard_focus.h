#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPainter;

namespace norvale::kit {

// The ring a control reached by the keyboard wears: two units in the theme's primary colour just
// inside its edge with a thin line of the colour drawn on it inside that, over its content. It covers its
// host, takes no input and follows the host's size.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // The ring of `host`, made on first use.
    static FocusRing* of(QWidget* host);
    // Shows or hides the ring of `host`; hiding makes none.
    static void showOn(QWidget* host, bool shown);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* host);

    qreal m_radius = 8;
};

// Paints the focus ring's two lines just inside `area`, corners of `radius`, in the theme of `context`.
void paintFocusRing(QPainter& painter, const QRectF& area, qreal radius, const QWidget* context);

// Tab and Shift+Tab over `scope` go in the reading order the page gives: the Tab stops of the
// regions `regions` names (asked each time: regions come and go), region after region, each
// region's in its focus-chain order. Tab from outside comes in at the first stop (Shift+Tab at the
// last), wherever the chain would have brought it; from the last stop (or the first, going back)
// the focus leaves `scope` for what the chain has after it (or before it). The scope's
// focusNextPrevChild calls focusNextInReadingOrder.
void keepReadingOrder(QWidget* scope, std::function<QList<QWidget*>()> regions);
// Tab (`next`) or Shift+Tab inside a scope given keepReadingOrder; false when the focus is in none
// of its regions (the chain decides then).
bool focusNextInReadingOrder(QWidget* scope, bool next);

// A focused button turned off while it works leaves the focus waiting on a widget holding it; the
// button has it back when it is on again. For `widget` the button it holds the focus for, else
// `widget` itself: where a dialog opened meanwhile gives the focus back when it closes.
QWidget* focusHeldFor(QWidget* widget);

// Ctrl+Enter in any of `fields` presses `action` when it is enabled: the one action of a form.
void pressOnCtrlEnter(QAbstractButton* action, const QList<QWidget*>& fields);

// Once for the application: Enter and Return press the focused push or tool button (as Space
// does), a button that takes the focus other than by a click shows its focus ring, and so do a
// scroll area or list, a read-only text, a label with links and a slider that Tab brings the
// focus to. Pressables
// and switches do both on their own; a button Qt itself makes a dialog's default keeps Qt's way.
// Tab and Shift+Tab pass over a scroll area whose content holds a Tab stop (a page's or a panel's
// frame), on to its first control or back past it; one round nothing but a text to read stays a
// stop.
void installKeyboardSupport();

} // namespace norvale::kit
