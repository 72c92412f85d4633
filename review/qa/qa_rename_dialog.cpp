/*
 * Builds a modal card around one text field and suspends the calling coroutine until an answer
 * arrives. Both buttons finish the same shared answer, cancel with none and save with the trimmed
 * text. The field's change signal keeps the counter and the save button in step with what is
 * typed.
 */
#include "review/qa/qa_rename_dialog.h"

#include "core/utils/code_points.h"
#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/completer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

using Answer = std::optional<QString>;

} // namespace

QCoro::Task<std::optional<QString>> showQaRenameDialog(QWidget* context, QString title)
{
    if (context == nullptr) {
        co_return std::nullopt;
    }
    const kit::AppTheme& theme = kit::appThemeOf(context);
    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(kit::createPlainLabel(QStringLiteral("对话标题"), theme.font(13),
                                            kit::appColorsOf(context).secondaryText, body));
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("qa-rename-field"));
    field->setAccessibleName(QStringLiteral("对话标题"));
    auto* limit = new kit::CodePointLimitFormatter(kQaTopicTitleMaxCodePoints, field);
    limit->attach(field);
    field->setText(limit->format(title));
    column->addWidget(
        new kit::DecoratedField(field, kit::formFieldDecoration(body, QString(), QString()), body));
    auto* counter =
        kit::createPlainLabel(QString(), theme.font(12), kit::appColorsOf(context).secondaryText, body);
    counter->setObjectName(QStringLiteral("qa-rename-counter"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);

    auto* card = new kit::DialogCard(QStringLiteral("重命名对话"), body, context);
    auto* overlay = new kit::ModalOverlay(context, card);
    const kit::OverlayAnswer<Answer> answer(overlay, std::nullopt);
    // The save handler holds the field weakly: if the field is already destroyed, the text reads
    // as empty and the answer is none.
    const QPointer<QLineEdit> fieldGuard(field);
    auto finish = [answer](Answer value) { answer.finish(std::move(value)); };

    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), card);
    cancel->setObjectName(QStringLiteral("qa-rename-cancel"));
    // The overlay is the connection's context, so the handler is disconnected when the overlay is
    // destroyed.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [finish]() mutable { finish(std::nullopt); });
    card->addButton(cancel);
    auto* save = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("保存"), card);
    save->setObjectName(QStringLiteral("qa-rename-confirm"));
    QObject::connect(save, &QPushButton::clicked, overlay, [finish, fieldGuard]() mutable {
        const QString text = fieldGuard ? fieldGuard->text().trimmed() : QString();
        // Blank text becomes none, so the caller never receives an empty title from this button: "
        // Plan " gives "Plan", three spaces give none.
        finish(text.isEmpty() ? Answer() : Answer(text));
    });
    card->addButton(save);

    const auto follow = [field, counter, save] {
        // The counter takes the text as typed while the button looks at the trimmed text: three
        // spaces show 3/50 with saving still disabled.
        counter->setText(
            QStringLiteral("%1/%2").arg(core::codePointCount(field->text())).arg(kQaTopicTitleMaxCodePoints));
        save->setEnabled(!field->text().trimmed().isEmpty());
    };
    QObject::connect(field, &QLineEdit::textChanged, counter, follow);
    // Run once by hand: the signal is connected after the starting title was set, so nothing else
    // would fill the counter or set the button's first state.
    follow();

    overlay->open();
    field->setFocus();
    // With the whole title selected, the first key typed replaces it.
    field->selectAll();
    const Answer result = co_await answer.wait();
    co_return result;
}

} // namespace norvale::review
