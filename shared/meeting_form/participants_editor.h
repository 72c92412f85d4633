#pragma once

// The participants card of a form: one row per participant (name, optional role, remove) and an add
// button. It holds no state of its own: the caller owns the participant list and rebuilds the editor
// with the new row count (setRows), keeping the texts it has.

#include "shared/meeting_form/form_section_card.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;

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
    QString m_keyPrefix;
    ParticipantsEditorHooks m_hooks;
    QWidget* m_rowsHost;
    QList<QLineEdit*> m_names;
    QList<QLineEdit*> m_roles;
};

} // namespace norvale::shared
