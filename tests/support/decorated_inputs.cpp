/*
 * Walks all descendants of a widget and names the visible, editable text inputs that no field
 * decoration claims as its editor. An empty list means that every such input is framed.
 */
#include "support/decorated_inputs.h"

#include "kit/widgets/form_field_decoration.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace norvale::test {

QStringList undecoratedInputs(const QWidget* root)
{
    QStringList found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // QPlainTextEdit does not derive from QTextEdit, so each needs its own cast; subclasses
        // match too.
        const bool input = qobject_cast<QLineEdit*>(widget) != nullptr ||
                           qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                           qobject_cast<QTextEdit*>(widget) != nullptr;
        QWidget* holder = widget->parentWidget();
        // A field kept aside for later (hidden) is not on screen.
        if (!input || !widget->isVisibleTo(root) || qobject_cast<QAbstractSpinBox*>(holder) != nullptr ||
            qobject_cast<QComboBox*>(holder) != nullptr) {
            continue;
        }
        // A read-only rich text view (minutes, answers) is no input.
        if (auto* rich = qobject_cast<QTextEdit*>(widget); rich != nullptr && rich->isReadOnly()) {
            continue;
        }
        // Only the two multi-line editors are let off for being read-only; a read-only line edit
        // is still checked.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget); plain != nullptr && plain->isReadOnly()) {
            continue;
        }
        auto* field = qobject_cast<kit::DecoratedField*>(holder);
        // Being a direct child of a decoration is not enough: a second input inside it, which
        // editor() does not return, is listed.
        if (field == nullptr || field->editor() != widget) {
            found << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
        }
    }
    return found;
}

} // namespace norvale::test
