/*
 * Adds keyboard use, a focus ring and a screen-reader view to an item view whose rows, and the
 * buttons in them, are painted. PaintedList::install hangs a PaintedList under the view as its
 * child and event filter; m_button there says what the keys are on, -1 for the row itself. Keys,
 * focus changes and model signals update it, and the ring and the reported focus follow. A factory
 * gives the reader an interface for the view, whose row and button interfaces are cached by number
 * and dropped when rows shift. Names, button areas and actions come from the hooks.
 */
#include "kit/painted_list.h"

#include "kit/keyboard_focus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace norvale::kit {

namespace {

constexpr qreal kRingRadius = 6;

// Rows are counted under the view's root index, so a view rooted inside a tree counts that branch;
// a view without a model has none.
int rowCountOf(const QAbstractItemView* view)
{
    return view->model() != nullptr ? view->model()->rowCount(view->rootIndex()) : 0;
}

QModelIndex indexOf(const QAbstractItemView* view, int row)
{
    return view->model() != nullptr ? view->model()->index(row, 0, view->rootIndex()) : QModelIndex();
}

// The ring round what the keys are on: a row or one of its buttons.
class CurrentRing final : public QWidget {
public:
    // The ring lies over the painted row as a child of the viewport, so it lets clicks through to
    // the row, leaves its background undrawn and takes no focus: focus on it would be lost to the
    // view, and keyboardRow would answer -1. It stays hidden until placeRing finds it an area.
    explicit CurrentRing(QWidget* viewport) : QWidget(viewport)
    {
        setObjectName(QStringLiteral("painted-list-focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), kRingRadius, this);
    }
};

} // namespace

// A row of a painted list, or one button of it, as a screen reader reads it.
class PaintedItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `button` is -1 for the row itself, else the index of one of its buttons. Row and button are
    // plain numbers that do not follow the model, which is why forgetRows drops these interfaces
    // when rows shift.
    PaintedItemAccessible(PaintedList* list, int row, int button) : m_list(list), m_row(row), m_button(button)
    {
    }

    int row() const { return m_row; }
    int button() const { return m_button; }

    // A reader may ask after the list is gone, the row removed or its buttons fewer, so the other
    // methods check this, or the list itself, before they use the numbers.
    bool isValid() const override
    {
        return m_list && m_row >= 0 && m_row < rowCountOf(m_list->view()) &&
               (m_button < 0 || m_button < m_list->buttonCount(m_row));
    }
    // Rows and buttons are painted and have no QObject behind them; Qt knows them by the id
    // accessibleRow registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->view()->window()->windowHandle() : nullptr; }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* part = child(i);
            if (part != nullptr && part->rect().contains(x, y)) {
                return part;
            }
        }
        return nullptr;
    }
    // The tree is view, row, button: a row answers with the view's interface, a button with that
    // of its row.
    QAccessibleInterface* parent() const override
    {
        if (!m_list) {
            return nullptr;
        }
        return m_button < 0 ? QAccessible::queryAccessibleInterface(m_list->view())
                            : m_list->accessibleRow(m_row);
    }
    QAccessibleInterface* child(int index) const override
    {
        if (!m_list || m_button >= 0 || index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The buttons come first and the open widget last: with two buttons and an editor,
        // childCount is 3, children 0 and 1 are the buttons and child 2 is the editor.
        // indexOfChild has to keep the same order.
        const int buttons = m_list->buttonCount(m_row);
        return index < buttons ? m_list->accessibleRow(m_row, index)
                               : QAccessible::queryAccessibleInterface(openWidget());
    }
    // The row's buttons, then the widget open in it (an editor), if any.
    int childCount() const override
    {
        if (!m_list || m_button >= 0) {
            return 0;
        }
        return m_list->buttonCount(m_row) + (openWidget() != nullptr ? 1 : 0);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!m_list || m_button >= 0 || child == nullptr) {
            return -1;
        }
        // The open widget is known by its QObject, as its interface is a widget's own and not a
        // PaintedItemAccessible.
        if (child->object() != nullptr && child->object() == openWidget()) {
            return m_list->buttonCount(m_row);
        }
        const auto* part = dynamic_cast<const PaintedItemAccessible*>(child);
        return part != nullptr && part->m_row == m_row ? part->m_button : -1;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid()) {
            return {};
        }
        // isValid has already found m_button below buttonCount, which is 0 without a buttons hook,
        // so the hook is set here and at() stays in range.
        if (m_button >= 0) {
            return m_list->hooks().buttons(m_row).at(m_button).name;
        }
        return m_list->hooks().rowText ? m_list->hooks().rowText(m_row) : QString();
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}

    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        QAbstractItemView* view = m_list->view();
        // Both areas are in viewport coordinates, so the buttons hook has to give its rectangles
        // that way too. With the viewport at (100, 200) on the screen, a button at (10, 5) is
        // reported at (110, 205), its size unchanged.
        const QRect local = m_button >= 0 ? m_list->hooks().buttons(m_row).at(m_button).rect
                                          : view->visualRect(indexOf(view, m_row));
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        return m_button < 0 ? QAccessible::ListItem : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        QAbstractItemView* view = m_list->view();
        state.focusable = true;
        // Row and button must both match, so with the keys on a button that button reads as
        // focused and its row does not. Without focus in the view keyboardRow is -1, which matches
        // no valid row.
        state.focused = m_list->keyboardRow() == m_row && m_list->currentButton() == m_button;
        const QRect local = m_button >= 0 ? m_list->hooks().buttons(m_row).at(m_button).rect
                                          : view->visualRect(indexOf(view, m_row));
        state.offscreen = !view->viewport()->rect().intersects(local);
        state.disabled = !view->isEnabled();
        return state;
    }

    // The cast to the action interface comes before the pointer turns into void*: with two base
    // classes the two addresses can differ, and Qt casts the result straight back to
    // QAccessibleActionInterface.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (!isValid()) {
            return names;
        }
        if (m_button >= 0 || m_list->hooks().activateRow) {
            names << pressAction();
        }
        // A row offers its buttons by name as well, so a reader can press one without moving onto
        // it; doAction finds the button again by that name.
        if (m_button < 0) {
            for (int i = 0; i < m_list->buttonCount(m_row); ++i) {
                names << m_list->hooks().buttons(m_row).at(i).name;
            }
        }
        return names;
    }
    void doAction(const QString& actionName) override
    {
        if (!isValid()) {
            return;
        }
        const PaintedListHooks& hooks = m_list->hooks();
        if (actionName == pressAction()) {
            if (m_button >= 0 && hooks.pressButton) {
                hooks.pressButton(m_row, m_button);
            } else if (m_button < 0 && hooks.activateRow) {
                hooks.activateRow(m_row);
            }
            return;
        }
        // Any other name is looked up among the row's buttons; if two share a name, the first is
        // pressed. The search ends there, as the hook may have changed the row.
        const QList<PaintedRowButton> buttons =
            hooks.buttons ? hooks.buttons(m_row) : QList<PaintedRowButton>();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i).name == actionName && hooks.pressButton) {
                hooks.pressButton(m_row, i);
                return;
            }
        }
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

private:
    // The widget shown in the row in place of its painting, if any.
    QWidget* openWidget() const
    {
        if (!isValid()) {
            return nullptr;
        }
        // The index widget counts while it has not been hidden itself. isHidden, unlike isVisible,
        // does not turn true merely because a parent is not showing.
        QWidget* widget = m_list->view()->indexWidget(indexOf(m_list->view(), m_row));
        return widget != nullptr && !widget->isHidden() ? widget : nullptr;
    }

    // Guarded, because a reader can still hold the interface when the list has been destroyed.
    QPointer<PaintedList> m_list;
    int m_row;
    int m_button;
};

// The list as a screen reader reads it: its rows are its children.
class PaintedListAccessible final : public QAccessibleWidget {
public:
    explicit PaintedListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    PaintedList* list() const { return PaintedList::of(view()); }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the view itself goes before the one given to install.
        if (kind == QAccessible::Name && view()->accessibleName().isEmpty() && list() != nullptr) {
            return list()->m_name;
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return rowCountOf(view()); }
    QAccessibleInterface* child(int index) const override
    {
        return list() != nullptr ? list()->accessibleRow(index) : nullptr;
    }
    // A button is a child of its row, not of the list, so it gets -1 here.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const PaintedItemAccessible*>(child);
        return item != nullptr && item->button() < 0 ? item->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    // Qt's focus stays on the view while the keys move among painted parts; this tells a reader
    // that asks which row or button is meant.
    QAccessibleInterface* focusChild() const override
    {
        PaintedList* painted = list();
        if (painted == nullptr || painted->keyboardRow() < 0) {
            return nullptr;
        }
        return painted->accessibleRow(painted->keyboardRow(), painted->currentButton());
    }
};

namespace {

QAccessibleInterface* paintedListFactory(const QString& /*className*/, QObject* object)
{
    // Qt offers the factory objects of every kind; null passes on those that are not item views or
    // have no PaintedList, so another factory or Qt's own interface serves them.
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr || PaintedList::of(view) == nullptr) {
        return nullptr;
    }
    return new PaintedListAccessible(view);
}

quint64 cacheKey(int row, int button)
{
    // The low eight bits hold the button plus one, so the row itself takes 0: row 2 gives 512, its
    // button 0 gives 513 and row 3 starts at 768. Keys stay distinct for button indexes up to 254.
    return (static_cast<quint64>(row) << 8) | static_cast<quint64>(button + 1);
}

// The interfaces made for the rows of each list, by row and button.
QHash<const PaintedList*, QHash<quint64, QAccessible::Id>>& rowInterfaces()
{
    // Ids are kept rather than pointers because Qt owns the registered interfaces; an id whose
    // interface has been deleted looks up as null instead of dangling.
    static QHash<const PaintedList*, QHash<quint64, QAccessible::Id>> interfaces;
    return interfaces;
}

} // namespace

// The view owns the PaintedList returned. Its model has to be set before this call, since the
// constructor connects to the model and selection model it finds then.
PaintedList* PaintedList::install(QAbstractItemView* view, const QString& name, PaintedListHooks hooks)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&paintedListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Made before the view's interface is asked for below: the factory recognises a painted view
    // by this child.
    auto* painted = new PaintedList(view, name, std::move(hooks));
    // With a screen reader on, the view was read as it was set up, as a plain view: that reading is
    // dropped so the next one is the painted list's.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    if (face != nullptr && dynamic_cast<PaintedListAccessible*>(face) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
    return painted;
}

PaintedList* PaintedList::of(const QObject* view)
{
    // The parent-child tie is the only link from view to list. Direct children are enough and keep
    // a painted view nested deeper from being taken for this one.
    return view != nullptr ? view->findChild<PaintedList*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

PaintedList::PaintedList(QAbstractItemView* view, const QString& name, PaintedListHooks hooks)
    : QObject(view), m_view(view), m_viewObject(view), m_name(name), m_hooks(std::move(hooks))
{
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
    // Keys and focus reach the view, while a change of the visible area reaches its viewport, so
    // both are watched.
    view->viewport()->installEventFilter(this);
    m_ring = new CurrentRing(view->viewport());
    if (QItemSelectionModel* selection = view->selectionModel()) {
        connect(selection, &QItemSelectionModel::currentChanged, this, &PaintedList::currentChanged);
    }
    // Scrolling moves the rows but not the current index, so the ring has to be placed again.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRingSoon(); });
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent == m_view->rootIndex()) {
                        rowsAdded(first, last);
                    }
                });
        // Removing, moving, resetting or sorting can put other content under the same row number,
        // so the cached interfaces go. A data change leaves the numbers right, and there only the
        // ring may need a new area.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { forgetRows(); });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { forgetRows(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { forgetRows(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forgetRows(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { placeRingSoon(); });
    }
    // The signal comes from the QObject destructor, when the PaintedList part is already gone, so
    // the lambda uses the address merely as a key and touches no member.
    connect(this, &QObject::destroyed, [key = static_cast<const PaintedList*>(this)] {
        const QHash<quint64, QAccessible::Id> made = rowInterfaces().take(key);
        for (const QAccessible::Id id : made) {
            QAccessible::deleteAccessibleInterface(id);
        }
    });
}

// The row the keys act on, or -1 when the view lacks the focus or its current index is not
// directly under the root. The ring, the reported focus and press all start from it.
int PaintedList::keyboardRow() const
{
    if (!m_view->hasFocus()) {
        return -1;
    }
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() && current.parent() == m_view->rootIndex() ? current.row() : -1;
}

// The hook is asked afresh on each call, so the count follows the row's present state. The range
// check comes first, so the hook is not called for a row that does not exist.
int PaintedList::buttonCount(int row) const
{
    return m_hooks.buttons && row >= 0 && row < rowCountOf(m_view)
               ? static_cast<int>(m_hooks.buttons(row).size())
               : 0;
}

// Hands out one interface per row or button for as long as Qt keeps it, so a reader meets the same
// object again. A cached id that no longer leads to one is replaced by a new registration; numbers
// out of range give null.
QAccessibleInterface* PaintedList::accessibleRow(int row, int button)
{
    if (row < 0 || row >= rowCountOf(m_view) || button < -1 || (button >= 0 && button >= buttonCount(row))) {
        return nullptr;
    }
    QHash<quint64, QAccessible::Id>& made = rowInterfaces()[this];
    const quint64 key = cacheKey(row, button);
    if (const auto found = made.constFind(key); found != made.cend()) {
        if (QAccessibleInterface* face = QAccessible::accessibleInterface(*found)) {
            return face;
        }
    }
    auto* face = new PaintedItemAccessible(this, row, button);
    made.insert(key, QAccessible::registerAccessibleInterface(face));
    return face;
}

void PaintedList::forgetRows()
{
    // take empties the list's entry before the interfaces go, so accessibleRow cannot find an id
    // that is being deleted.
    const QHash<quint64, QAccessible::Id> made = rowInterfaces().take(this);
    for (const QAccessible::Id id : made) {
        QAccessible::deleteAccessibleInterface(id);
    }
    // The button index belonged to a row that may now be another one, so the keys fall back to the
    // row itself.
    m_button = -1;
    placeRingSoon();
}

void PaintedList::rowsAdded(int first, int last)
{
    // The rows after them move: their interfaces would read other rows.
    forgetRows();
    // A reader learns of a few new rows (a new final of a live transcript), a whole list it reads
    // when it comes to it.
    constexpr int kRowsToldOneByOne = 8;
    // Rows 10 to 17 differ by 7 and are told, all eight of them; rows 10 to 18 differ by 8 and are
    // not.
    if (last - first >= kRowsToldOneByOne) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        if (QAccessibleInterface* face = accessibleRow(row)) {
            QAccessibleEvent created(face, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
    }
}

void PaintedList::setButton(int button)
{
    // Without a change there is nothing to tell, and a reader would say the same button twice.
    if (button == m_button) {
        return;
    }
    m_button = button;
    tellFocus();
    placeRingSoon();
}

void PaintedList::currentChanged(const QModelIndex& /*current*/, const QModelIndex& /*previous*/)
{
    // Up, Down and the other moves between rows are left to the view and arrive here; a new row
    // starts on itself, not on the button index of the last one.
    m_button = -1;
    tellFocus();
    placeRingSoon();
}

void PaintedList::tellFocus()
{
    // Without focus in the view this stays silent, so a current row changed by code or a model
    // does not pull the reader away from where the user is.
    const int row = keyboardRow();
    if (row < 0) {
        return;
    }
    if (QAccessibleInterface* face = accessibleRow(row, m_button)) {
        QAccessibleEvent focus(face, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void PaintedList::press()
{
    const int row = keyboardRow();
    if (row < 0) {
        return;
    }
    // An index past the row's present buttons counts as the row, as it does in placeRing, so what
    // is pressed is what wears the ring.
    if (m_button >= 0 && m_button < buttonCount(row)) {
        if (m_hooks.pressButton) {
            m_hooks.pressButton(row, m_button);
        }
        // The button may read otherwise now ("取消重点标记"), or be gone.
        QPointer<PaintedList> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                // With m_button at 2 and two buttons left it becomes 1; with none left, or the
                // focus gone, it becomes -1, the row.
                self->m_button = std::min(self->m_button, self->buttonCount(self->keyboardRow()) - 1);
                self->tellFocus();
                self->placeRing();
            }
        });
        return;
    }
    if (m_hooks.activateRow) {
        m_hooks.activateRow(row);
    }
}

void PaintedList::placeRingSoon()
{
    // Many calls in one turn of the event loop, as during a scroll or a batch of data changes, end
    // in a single placement once the current event has been handled.
    if (m_ringQueued) {
        return;
    }
    m_ringQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_ringQueued = false;
        placeRing();
    });
}

void PaintedList::placeRing()
{
    if (!m_ring) {
        return;
    }
    const int row = keyboardRow();
    QRect area;
    if (row >= 0) {
        if (m_button >= 0 && m_button < buttonCount(row)) {
            area = m_hooks.buttons(row).at(m_button).rect;
        } else {
            area = m_view->visualRect(indexOf(m_view, row));
        }
    }
    // Clipped to what is in view: in a viewport 300 high, a row from y 280 with height 40 gets a
    // ring 20 high. A row scrolled out, or no row at all, leaves an empty area and hides the ring.
    area = area.intersected(m_view->viewport()->rect());
    if (area.isEmpty()) {
        m_ring->hide();
        return;
    }
    if (m_ring->geometry() != area) {
        m_ring->setGeometry(area);
    }
    // A widget opened in a row is a child of the viewport too and could lie over the ring.
    m_ring->raise();
    m_ring->show();
}

bool PaintedList::eventFilter(QObject* watched, QEvent* event)
{
    // While the view is being destroyed (past its own destructor) it is a plain widget: nothing to do.
    if (qobject_cast<QAbstractItemView*>(m_viewObject) == nullptr) {
        return false;
    }
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            placeRingSoon();
        }
        // The viewport's events are watched but not taken, so the view still gets them.
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_view) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        // The keys start on the top row in view, not at the start of a long list.
        if (!m_view->currentIndex().isValid() && rowCountOf(m_view) > 0) {
            QModelIndex top = m_view->indexAt(QPoint(1, 1));
            // The point can fall on a gap where no row lies; the first row then serves.
            if (!top.isValid()) {
                top = indexOf(m_view, 0);
            }
            // NoUpdate moves the current index and leaves the selection as it is, so merely
            // tabbing in selects nothing.
            m_view->selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
        }
        m_button = -1;
        placeRingSoon();
        // After the view itself is told to the reader as focused.
        QTimer::singleShot(0, this, [self = QPointer<PaintedList>(this)] {
            if (self) {
                self->tellFocus();
            }
        });
        break;
    case QEvent::FocusOut:
        // The ring placed next finds keyboardRow at -1 and hides.
        m_button = -1;
        placeRingSoon();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl, Shift or Alt go on to the view. The keypad flag is let through,
        // since Enter on the number pad carries it.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            break;
        }
        const int row = keyboardRow();
        switch (key->key()) {
        case Qt::Key_Right:
            // With two buttons Right goes from -1 to 0 to 1 and stops there; Left goes back to -1,
            // the row. Both keys are taken even at the ends, so the view does not act on them as
            // well.
            if (row >= 0 && m_button + 1 < buttonCount(row)) {
                setButton(m_button + 1);
            }
            return true;
        case Qt::Key_Left:
            if (m_button >= 0) {
                setButton(m_button - 1);
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key presses once; its repeats are still taken, so they do not reach the view.
            if (!key->isAutoRepeat()) {
                press();
            }
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvale::kit
