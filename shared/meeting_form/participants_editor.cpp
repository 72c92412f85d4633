/*
 * Builds the participants card and passes clicks and edits to the caller's hooks with the index of
 * the row. setRows replaces every row widget, so the index a row's connections captured holds
 * until the next setRows. A removal spans two steps: the click handler notes in m_refocus which
 * control had the focus and calls onRemove, and the next setRows takes that note and moves the
 * focus into the new rows. Typed text goes out through the hooks and comes back in only as the
 * texts given to setRows.
 */
#include "shared/meeting_form/participants_editor.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/clear_layout.h"
#include "kit/widgets/form_field_decoration.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace norvale::shared {

namespace {

// The colour is read from the parent's theme once, when the button is made. The tooltip doubles as
// the accessible name because the button shows no text.
QToolButton* iconButton(kit::AppIcon icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(kit::appIcon(icon, kit::appColorsOf(parent).secondaryText, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A field of a participant row, in the kit's compact field look.
QLineEdit* denseField(const QString& hint, const QString& key, QWidget* parent, QWidget** framed)
{
    // Two widgets come out of this: the returned edit, for texts and signals, and its frame
    // through `framed`, which is the one to put into a layout.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(key);
    *framed = new kit::DecoratedField(edit, kit::compactFieldDecoration(parent, hint), parent);
    return edit;
}

} // namespace

ParticipantsEditor::ParticipantsEditor(QString keyPrefix, ParticipantsEditorHooks hooks, QWidget* parent)
    : FormSectionCard(QStringLiteral("参会人"), kit::appColorsOf(parent).border, parent),
      m_keyPrefix(std::move(keyPrefix)), m_hooks(std::move(hooks))
{
    m_add = iconButton(kit::AppIcon::personAdd, QStringLiteral("添加参会人"),
                       m_keyPrefix + QStringLiteral("-add"), this);
    QToolButton* add = m_add;
    connect(add, &QToolButton::clicked, this, [this] {
        // Each hook may be left empty, and calling an empty std::function throws, so all of them
        // are tested first.
        if (m_hooks.onAdd) {
            m_hooks.onAdd();
        }
    });
    setTrailing(add);
    m_rowsHost = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    body()->addWidget(m_rowsHost);
    // Comes last because setRows needs m_rowsHost and casts its layout to the QVBoxLayout
    // installed above.
    setRows({});
}

void ParticipantsEditor::setRows(const QList<QPair<QString, QString>>& rowTexts)
{
    auto* rows = static_cast<QVBoxLayout*>(m_rowsHost->layout());
    kit::clearLayout(rows);
    // The lists are emptied together with the layout, so rowCount and the field getters never
    // count rows of the previous build.
    m_names.clear();
    m_roles.clear();
    m_removes.clear();
    // Taken and cleared in one step, so a later setRows that follows no removal leaves the focus
    // alone.
    const std::optional<Refocus> refocus = std::exchange(m_refocus, std::nullopt);
    const kit::AppColors& colors = kit::appColorsOf(this);
    if (rowTexts.isEmpty()) {
        QLabel* empty = kit::createPlainLabel(QStringLiteral("暂无参会人"), kit::appThemeOf(this).font(13),
                                              colors.secondaryText, m_rowsHost);
        empty->setObjectName(m_keyPrefix + QStringLiteral("-empty"));
        rows->addWidget(empty);
        if (refocus) {
            refocusAfterRemoval(*refocus);
        }
        return;
    }
    for (int i = 0; i < rowTexts.size(); ++i) {
        // With the prefix "people", the third row is "people-2" and its name field
        // "people-2-name".
        const QString key = QStringLiteral("%1-%2").arg(m_keyPrefix).arg(i);
        auto* row = new QWidget(m_rowsHost);
        row->setObjectName(key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new kit::AppIconView(kit::AppIcon::person, 18, colors.secondaryText, row));
        QWidget* nameField = nullptr;
        QLineEdit* name = denseField(QStringLiteral("姓名"), key + QStringLiteral("-name"), row, &nameField);
        // Both texts are set before textChanged is connected, so filling a row does not report an
        // edit to the caller.
        name->setText(rowTexts[i].first);
        QWidget* roleField = nullptr;
        QLineEdit* role =
            denseField(QStringLiteral("角色（可选）"), key + QStringLiteral("-role"), row, &roleField);
        role->setText(rowTexts[i].second);
        line->addWidget(nameField, 2);
        line->addWidget(roleField, 1);
        QToolButton* remove =
            iconButton(kit::AppIcon::trash, QStringLiteral("删除"), key + QStringLiteral("-remove"), row);
        line->addWidget(remove);
        connect(name, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (m_hooks.onNameChanged) {
                m_hooks.onNameChanged(i, text);
            }
        });
        connect(role, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (m_hooks.onRoleChanged) {
                m_hooks.onRoleChanged(i, text);
            }
        });
        connect(remove, &QToolButton::clicked, this, [this, i, row, name, role] {
            // The row goes away with the focus it may hold: the rows made next take it over.
            const QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == row || row->isAncestorOf(focus))) {
                // Whatever else in the row holds the focus counts as the remove button. With the
                // focus outside the row nothing is noted, and it stays where it is.
                m_refocus = Refocus{i, focus == name ? 0 : focus == role ? 1 : 2};
            }
            // The note must be written before this call, since the hook may run setRows at once.
            // Nothing of the row is touched afterwards.
            if (m_hooks.onRemove) {
                m_hooks.onRemove(i);
            }
        });
        rows->addWidget(row);
        m_names << name;
        m_roles << role;
        m_removes << remove;
    }
    // The rows are made after the page: they take their Tab turn where they stand, after the add button.
    kit::takeTurnWhereHeld(m_rowsHost);
    // Waits until the new fields are in the lists, which refocusAfterRemoval indexes.
    if (refocus) {
        refocusAfterRemoval(*refocus);
    }
}

// Removing row 1 of three while its role field has the focus gives {1, 1}; two rows remain and the
// new row 1 gets it in its role field. Removing the last row, 2, falls back to row 1.
void ParticipantsEditor::refocusAfterRemoval(Refocus refocus)
{
    // The same control of the row that came up into the removed row's place, else of the row before,
    // else the add button.
    const int row = kit::rowInPlaceOf(refocus.row, rowCount());
    QWidget* target = m_add;
    if (row >= 0) {
        target = refocus.control == 0   ? static_cast<QWidget*>(m_names[row])
                 : refocus.control == 1 ? static_cast<QWidget*>(m_roles[row])
                                        : static_cast<QWidget*>(m_removes[row]);
    }
    // A line edit that gets the focus for this reason selects its text, as if the user had tabbed
    // into it.
    target->setFocus(Qt::TabFocusReason);
}

} // namespace norvale::shared
