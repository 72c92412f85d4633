#pragma once

// A list whose rows a delegate paints, made usable by keys and by a screen reader.
//
// Keys: the list is one Tab stop; the arrow keys (and Page Up/Down, Home, End) move the current row
// as the view's own cursor does; Right and Left move among the row and the buttons painted on it;
// Enter or Space presses what is current: a button, or the row itself (what a click on the row
// does). While the list has the focus, the current row or button wears the kit's focus ring.
//
// A screen reader sees the list as a list with a name, each row as a list item read by its text,
// and each button painted on a row as a button inside that item, which it can press. The focus it
// follows is the current row or button, as the keys move it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemView;
class QAccessibleInterface;
class QModelIndex;
class QWidget;

namespace norvale::kit {

struct PaintedRowButton {
    // What pressing it does, as a screen reader reads it ("标记为会议重点").
    QString name;
    // Where it is drawn, in the coordinates of the view's viewport.
    QRect rect;
};

struct PaintedListHooks {
    // What a screen reader reads for a row.
    std::function<QString(int row)> rowText;
    // The buttons a row offers now (as the keyboard sees it: shown on the current row), in their
    // order on screen; none when not given.
    std::function<QList<PaintedRowButton>(int row)> buttons;
    // A press of a row's button, by its index in `buttons`.
    std::function<void(int row, int button)> pressButton;
    // Enter on the row itself; empty when a row does nothing of its own.
    std::function<void(int row)> activateRow;
};

class PaintedList final : public QObject {
    Q_OBJECT
public:
    // Makes `view` (with its model set) keyboard-reachable and readable; owned by the view. `name` is
    // what a screen reader calls the list.
    static PaintedList* install(QAbstractItemView* view, const QString& name, PaintedListHooks hooks);
    // The one installed on `view`, or null.
    static PaintedList* of(const QObject* view);

    QAbstractItemView* view() const { return m_view; }
    const PaintedListHooks& hooks() const { return m_hooks; }
    // The row the keys are on while the list has the focus; -1 when it has not.
    int keyboardRow() const;
    // What is current in that row: -1 the row itself, else the index of one of its buttons.
    int currentButton() const { return m_button; }

    // The interface a screen reader reads for `row` (`button` -1 the row itself); null when there
    // is no such row or button.
    QAccessibleInterface* accessibleRow(int row, int button = -1);

    // How many buttons `row` offers.
    int buttonCount(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaintedList(QAbstractItemView* view, const QString& name, PaintedListHooks hooks);
    void setButton(int button);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void press();
    void tellFocus();
    void placeRingSoon();
    void placeRing();
    void forgetRows();
    void rowsAdded(int first, int last);

    QAbstractItemView* m_view;
    QObject* m_viewObject;
    QString m_name;
    PaintedListHooks m_hooks;
    int m_button = -1;
    bool m_ringQueued = false;
    QPointer<QWidget> m_ring;

    friend class PaintedListAccessible;
};

} // namespace norvale::kit
