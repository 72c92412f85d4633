#pragma once

// The participants card of a form: one row per participant (name, optional role, remove) and an add
// button. It holds no state of its own: the caller owns the participant list and rebuilds the editor
// with the new row count (setRows), keeping the texts it has.

#include "shared/meeting_form/form_section_card.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace norvale::shared {

struct ParticipantsEditorHooks {
    std::function<void()> onAdd;
    std::function<void(int index)> onRemove;
    std::function<void(int index, const QString& text)> onNameChanged;
    std::function<void(int index, const QString& text)> onRoleChanged;
};

class ParticipantsEditor : public FormSectionCard {
    Q_OBJECT
public:
    ParticipantsEditor(QString keyPrefix, ParticipantsEditorHooks hooks, QWidget* parent = nullptr);

    // Shows one row per entry of `rows` (name, role) with those texts.
    void setRows(const QList<QPair<QString, QString>>& rows);
    int rowCount() const { return static_cast<int>(m_names.size()); }
    QLineEdit* nameField(int index) const { return m_names.value(index); }
    QLineEdit* roleField(int index) const { return m_roles.value(index); }

private:
    // The control of a row that held the focus when the row was removed, so the rows made next can
    // give it to the same control of the row that takes its place.
    struct Refocus {
        int row;
        int control; // 0 name, 1 role, 2 remove
    };
    void refocusAfterRemoval(Refocus refocus);

    QString m_keyPrefix;
    ParticipantsEditorHooks m_hooks;
    QToolButton* m_add;
    QWidget* m_rowsHost;
    QList<QLineEdit*> m_names;
    QList<QLineEdit*> m_roles;
    QList<QToolButton*> m_removes;
    std::optional<Refocus> m_refocus;
};

} // namespace norvale::shared
