/*
 * Makes the fields, progress bar and text boxes of the backup dialogs and opens their overlay. A
 * password field takes two steps: the bare input is created first and then framed, and the frame
 * takes its parent and label from the input. Progress is handed over as a fraction from 0 to 1.
 */
#include "settings/backup/backup_dialog_parts.h"

#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/form_field_decoration.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvale::settings {

QLineEdit* createBackupPasswordInput(const QString& key, const QString& label, QWidget* parent)
{
    auto* input = new QLineEdit(parent);
    input->setObjectName(key);
    input->setPlaceholderText(label);
    input->setAccessibleName(label);
    input->setEchoMode(QLineEdit::Password);
    // Asks input methods not to store, predict or capitalise what is typed, since it is a
    // password.
    input->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    input->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    return input;
}

// The input needs its parent and placeholder before this call, as the frame is built from both.
// The field returned, not the bare input, is what goes into the layout.
QWidget* framedBackupInput(QLineEdit* input)
{
    QWidget* parent = input->parentWidget();
    auto* field =
        new kit::DecoratedField(input, kit::compactFieldDecoration(parent, input->placeholderText()), parent);
    // Every password field has the height of the button beside the first one, whatever room a
    // warning shown under them leaves.
    field->setFixedHeight(std::max(field->sizeHint().height(), kit::appThemeOf(parent).buttonMinHeight));
    return field;
}

void setPasswordsObscured(std::initializer_list<QLineEdit*> inputs, bool obscured)
{
    for (QLineEdit* input : inputs) {
        input->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    }
}

QProgressBar* createBackupProgressBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // Zero puts the new bar into its busy state until a first real value arrives.
    showBackupProgress(bar, 0);
    return bar;
}

void showBackupProgress(QProgressBar* bar, double progress)
{
    // Zero or less means that nothing is known yet. An equal minimum and maximum make Qt show a
    // moving busy bar instead of a fill.
    if (progress <= 0) {
        bar->setRange(0, 0);
        return;
    }
    // The range has to come back before the value, because QProgressBar ignores values outside its
    // range. 0.456 becomes 456 and 1.3 is capped at 1000; a tiny 0.0004 rounds to 0, which shows
    // an empty bar and not the busy one.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
}

QFrame* createBackupWarningBox(const QString& text, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("backup-warning-box"));
    const kit::AppColors& colors = kit::appColorsOf(parent);
    // Selected by name so that the label inside does not get a border too.
    box->setStyleSheet(
        QStringLiteral("#backup-warning-box { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(kit::cssColor(colors.warningBackground), kit::cssColor(colors.warningBorder)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    QLabel* label = kit::createPlainLabel(text, kit::appThemeOf(parent).font(13), colors.warningText, box);
    label->setWordWrap(true);
    column->addWidget(label);
    return box;
}

QLabel* createBackupLine(const QString& text, QWidget* parent, const QString& key)
{
    QLabel* label = kit::createDialogText(text, parent);
    // Without a key the label keeps the name that createDialogText left it with.
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

// Places `body` in a card and the card in an overlay over `context`, already open on return. The
// caller keeps the overlay to dismiss it and, through the optional `cardOut`, the card to change
// its title.
kit::ModalOverlay* openBackupDialog(QWidget* context, const QString& title, QWidget* body,
                                    kit::DialogCard** cardOut)
{
    auto* card = new kit::DialogCard(title, body, context);
    auto* overlay = new kit::ModalOverlay(context, card);
    // dismissRequested (a click beside the card, Escape) is left unanswered on purpose.
    overlay->open();
    if (cardOut != nullptr) {
        *cardOut = card;
    }
    return overlay;
}

} // namespace norvale::settings
