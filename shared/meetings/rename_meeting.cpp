/*
 * Asks for a new meeting title in a modal dialog, sends it to the core and then reloads the shared
 * list silently. promptRenameMeeting drives this: it waits for showRenameMeetingDialog, checks
 * that the calling page is still shown, and waits for the rename and the reload in turn. A title
 * whose rename failed stays in unsavedTitles and fills the next dialog of that meeting. Results
 * are reported through a messenger looked up before the first wait, because the page may be gone
 * by then.
 */
#include "shared/meetings/rename_meeting.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "core/utils/code_points.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/completer.h"
#include "platform/state/provider_container.h"
#include "shared/meetings/meetings_list_notifier.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("postmeeting");
// Counted in code points, so an emoji stored as a surrogate pair counts once although QString
// holds two units for it.
constexpr int kMaxTitleCodePoints = 50;

bool isShown(const QPointer<QWidget>& context)
{
    // The QPointer turns null when the page is destroyed; a page that still exists but is hidden
    // counts as gone too.
    return context && context->isVisible();
}

// The title as stored: trimmed, without controls, bidi overrides or U+FEFF (pasted ones would
// turn a meetings row round or hide what the title holds).
QString storedTitle(const QString& typed)
{
    // Controls go first: a space behind a leading U+FEFF only becomes an edge that trimming can
    // reach once that character is removed.
    return core::withoutHiddenControls(typed).trimmed();
}

// The titles whose rename the core refused, by meeting: the next dialog of that meeting offers
// the typed title again for the retry.
QHash<QString, QString>& unsavedTitles()
{
    // Lives as long as the process and is shared by all rename dialogs. An entry leaves only after
    // a successful rename of its meeting.
    static QHash<QString, QString> titles;
    return titles;
}

} // namespace

// The answer is the title in its stored form, or none when there is no context or the user
// cancels. The prefill is taken by value because the coroutine outlives the call expression.
QCoro::Task<std::optional<QString>> showRenameMeetingDialog(QWidget* context, QString prefill)
{
    using Answer = std::optional<QString>;
    if (context == nullptr) {
        co_return std::nullopt;
    }
    const kit::AppColors& colors = kit::appColorsOf(context);

    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("会议标题"), body);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("meeting-rename-field"));
    field->setAccessibleName(label->text());
    auto* limit = new kit::CodePointLimitFormatter(kMaxTitleCodePoints, field);
    limit->attach(field);
    // A prefill of 60 code points is cut to the first 50, so the counter starts at 50/50 and not
    // above the limit.
    field->setText(core::leftCodePoints(prefill, kMaxTitleCodePoints));
    column->addWidget(
        new kit::DecoratedField(field, kit::formFieldDecoration(body, QString(), QString()), body));
    auto* counter = new QLabel(body);
    counter->setObjectName(QStringLiteral("meeting-rename-counter"));
    counter->setTextFormat(Qt::PlainText);
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.secondaryText.name()));
    column->addWidget(counter);

    auto* card = new kit::DialogCard(QStringLiteral("重命名会议"), body, context);
    card->layout()->setContentsMargins(20, 20, 20, 20);
    auto* overlay = new kit::ModalOverlay(context, card);
    const kit::OverlayAnswer<Answer> answer(overlay, std::nullopt);
    auto finish = [answer](Answer value) { answer.finish(std::move(value)); };

    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), card);
    cancel->setObjectName(QStringLiteral("meeting-rename-cancel"));
    QObject::connect(cancel, &QPushButton::clicked, overlay, [finish]() mutable { finish(std::nullopt); });
    card->addButton(cancel);
    auto* confirm = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("保存"), card);
    confirm->setObjectName(QStringLiteral("meeting-rename-confirm"));
    // The text is read at the click, not when the dialog is built. With the overlay as receiver,
    // the connection ends together with it.
    QObject::connect(confirm, &QPushButton::clicked, overlay,
                     [finish, field]() mutable { finish(storedTitle(field->text())); });
    card->addButton(confirm);

    auto follow = [field, counter, confirm] {
        counter->setText(
            QStringLiteral("%1/%2").arg(core::codePointCount(field->text())).arg(kMaxTitleCodePoints));
        // The counter shows the raw text, but the button goes by the stored form: three spaces
        // read 3/50 and still cannot be saved.
        confirm->setEnabled(!storedTitle(field->text()).isEmpty());
    };
    QObject::connect(field, &QLineEdit::textChanged, counter, follow);
    // The prefill was set before the connection, so the counter and the button need this first
    // run.
    follow();

    overlay->open();
    field->setFocus(Qt::OtherFocusReason);
    // With everything selected, typing replaces the old title at once.
    field->selectAll();
    const Answer result = co_await answer.wait();
    co_return result;
}

// True means the core accepted the title, even if the list could not be reloaded afterwards.
// Cancelling, a page that is gone, an empty title and a failed rename all give false.
QCoro::Task<bool> promptRenameMeeting(QWidget* context, QString currentTitle, QString meetingId)
{
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context);
    const QPointer<QWidget> caller(context);

    // A title kept from a failed attempt wins over the current one: if "Plan B" failed for a
    // meeting called "Weekly", the dialog opens with "Plan B".
    QCoro::Task<std::optional<QString>> asking =
        showRenameMeetingDialog(context, unsavedTitles().value(meetingId, currentTitle));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer) {
        co_return false;
    }
    // The dialog may have been open for long, so the page is checked again before anything is
    // sent. The typed title is not kept for a retry here.
    if (!isShown(caller)) {
        core::logWarn(
            kTag, QStringLiteral("meeting rename aborted: page unmounted during dialog, title not saved"));
        kit::showAppSnackBarOn(messenger, QStringLiteral("页面已关闭，重命名未提交"));
        co_return false;
    }
    const QString title = storedTitle(*answer);
    // The save button already blocks empty titles; this check keeps the rule should an answer
    // arrive some other way.
    if (title.isEmpty()) {
        core::logWarn(kTag,
                      QStringLiteral("meeting rename aborted: empty title (save button gate bypassed?)"));
        co_return false;
    }

    bool refreshed = false;
    try {
        const std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        QCoro::Task<void> renaming = port->renameMeeting(meetingId, title);
        co_await std::move(renaming);
        unsavedTitles().remove(meetingId);
        QCoro::Task<bool> refreshing =
            platform::providers().notifier(shared::meetingsListProvider).loadSilent();
        // A failed reload comes back as false, not as an exception, so it does not turn the saved
        // rename into a failure.
        refreshed = co_await std::move(refreshing);
        core::trackEvent(QStringLiteral("meeting_renamed"));
    } catch (const core::ApiError& error) {
        core::logError(
            kTag,
            QStringLiteral("meeting rename failed: %1: %2 %3").arg(meetingId, error.code(), error.message()));
        // Kept in its stored form. An ApiError has a code and message from which the shown text is
        // chosen; the handler below keeps the title too but shows a general text.
        unsavedTitles().insert(meetingId, title);
        kit::showAppErrorOn(messenger, core::errorMessageFor(core::QsException::fromApiError(error)));
        co_return false;
    } catch (const std::exception& error) {
        core::logError(
            kTag,
            QStringLiteral("meeting rename failed: %1: %2").arg(meetingId, QString::fromUtf8(error.what())));
        unsavedTitles().insert(meetingId, title);
        kit::showAppErrorOn(messenger, QStringLiteral("重命名失败，请重试"));
        co_return false;
    }
    if (refreshed) {
        kit::showAppSnackBarOn(messenger, QStringLiteral("已重命名"), kit::AppSnackBarType::success);
    } else {
        // The promise in this text rests on reloadMeetingsOnEnter, which loads again when the last
        // applied outcome was a failure.
        kit::showAppSnackBarOn(messenger,
                               QStringLiteral("标题已保存，但会议列表刷新失败；重新进入列表会自动加载"));
    }
    co_return true;
}

} // namespace norvale::shared
