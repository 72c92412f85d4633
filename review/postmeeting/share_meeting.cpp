/*
 * Runs the sharing of a meeting from the page's guard to a dialog with the link and password. The
 * flow is a coroutine that can outlive what it started from, so the page is held by a guarded
 * pointer and tested again after each wait. Success leads to the dialog, whose buttons pass their
 * own copy of a value to copyShareValue; failure goes back to the page through a hook. Loading is
 * raised only once the guard has agreed.
 */
#include "review/postmeeting/share_meeting.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/note_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/desktop/text_clipboard.h"
#include "platform/state/provider_container.h"
#include "review/postmeeting/meeting_title.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("postmeeting");

// The pointer turns null when the widget is destroyed, so it is tested before the call. A widget
// that still exists counts as not shown when it or an ancestor is hidden.
bool isShown(const QPointer<QWidget>& widget)
{
    return widget && widget->isVisible();
}

QWidget* valueBox(const QString& caption, const QString& value, const QString& key, QWidget* parent)
{
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(caption, holder);
    // Plain text is set explicitly because a QLabel otherwise guesses the format and could render
    // a value containing tags as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colors.secondaryText.name()));
    column->addWidget(label);
    auto* box = new QLabel(value, holder);
    box->setObjectName(key);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A Tab stop of its own, read with its caption, so the keys and a screen reader reach the value.
    box->setFocusPolicy(Qt::StrongFocus);
    box->setAccessibleName(caption + QStringLiteral("：") + value);
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 10px 12px; }")
                           .arg(colors.subtleSurface.name()));
    column->addWidget(box);
    return holder;
}

} // namespace

QWidget* showShareDialog(QWidget* context, const core::ShareLink& link)
{
    // This test must come before the theme lookup and the widgets below, which all take the
    // context.
    if (context == nullptr) {
        return nullptr;
    }
    const kit::AppColors& colors = kit::appColorsOf(context);
    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* icon = new QLabel(body);
    icon->setPixmap(kit::appIcon(kit::AppIcon::link, colors.infoText, 20).pixmap(20, 20));
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("分享链接"), body);
    title->setObjectName(QStringLiteral("share-dialog-title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* pill = new QLabel(QStringLiteral("7 天内有效"), body);
    pill->setTextFormat(Qt::PlainText);
    pill->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; border: 1px solid %2; "
                                       "border-radius: 10px; padding: 2px 8px; }")
                            .arg(colors.secondaryText.name(), colors.border.name()));
    titleRow->addWidget(pill);
    column->addLayout(titleRow);
    column->addWidget(valueBox(QStringLiteral("链接"), link.link, QStringLiteral("share-link-text"), body));
    column->addWidget(
        valueBox(QStringLiteral("访问密码"), link.password, QStringLiteral("share-password-text"), body));

    auto* card = new kit::DialogCard(QString(), body, context);
    // The body carries its own title row with the icon and the validity pill, so the card's
    // built-in title is hidden and the accessible name supplies the title instead.
    card->titleLabel()->hide();
    card->setAccessibleName(title->text());
    auto* overlay = new kit::ModalOverlay(context, card);
    overlay->setObjectName(QStringLiteral("share-dialog"));
    // The copy buttons' handlers take this guarded pointer, so copyShareValue can tell whether the
    // dialog still exists when it wants to show a message.
    const QPointer<QWidget> dialog(overlay);

    auto* copyPassword = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("复制密码"), card);
    copyPassword->setObjectName(QStringLiteral("share-copy-password"));
    // The password is captured by value because `link` is only a reference and the click comes
    // after this function has returned. With the overlay as the connection's context, the handler
    // goes when the overlay does.
    QObject::connect(copyPassword, &QPushButton::clicked, overlay, [dialog, password = link.password] {
        copyShareValue(dialog, password, QStringLiteral("密码"));
    });
    card->addButton(copyPassword);
    auto* copyLink = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("复制链接"), card);
    copyLink->setObjectName(QStringLiteral("share-copy-link"));
    QObject::connect(copyLink, &QPushButton::clicked, overlay,
                     [dialog, value = link.link] { copyShareValue(dialog, value, QStringLiteral("链接")); });
    card->addButton(copyLink);

    // The overlay's signal is connected to its own dismiss here; this connection is what makes a
    // dismiss request close the dialog.
    QObject::connect(overlay, &kit::ModalOverlay::dismissRequested, overlay, &kit::ModalOverlay::dismiss);
    overlay->open();
    return overlay;
}

void copyShareValue(const QPointer<QWidget>& dialog, const QString& text, const QString& label)
{
    // Only the clipboard write is inside the try, and the catch returns, so a failed copy never
    // reaches the success message. With the label "密码" a successful copy reads "已复制密码".
    try {
        platform::textClipboard().setText(text);
    } catch (const std::exception& error) {
        core::logError(kTag, QStringLiteral("share copy failed: %1").arg(QString::fromUtf8(error.what())));
        if (isShown(dialog)) {
            kit::showAppError(dialog.data(), QStringLiteral("复制失败，请重试"));
        }
        return;
    }
    if (!isShown(dialog)) {
        return;
    }
    kit::showAppSuccess(dialog.data(), QStringLiteral("已复制") + label);
}

// Page, id and hooks are taken by value so that they live in the coroutine's frame; references
// could dangle once the caller goes on during a wait.
QCoro::Task<void> runShareMeeting(QPointer<QWidget> page, QString meetingId, ShareMeetingHooks hooks)
{
    if (hooks.confirmUnsavedEdits) {
        QCoro::Task<bool> confirming = hooks.confirmUnsavedEdits(QStringLiteral("分享"));
        const bool goOn = co_await std::move(confirming);
        if (!goOn) {
            co_return;
        }
    }
    // The guard may have waited on the user, and the page can be gone by the time it answers.
    // Nothing has been changed yet, so the flow simply ends.
    if (!isShown(page)) {
        co_return;
    }
    if (hooks.setLoading) {
        hooks.setLoading(true);
    }
    // Holding the shared pointer in the frame keeps the service alive until the answer has
    // arrived.
    const std::shared_ptr<core::NoteService> notes = platform::providers().read(core::noteServiceProvider);
    QCoro::Task<core::Result<core::ShareLink>> sharing =
        notes->share(meetingId, meetingTitleOrUntitled(meetingId));
    const core::Result<core::ShareLink> shared = co_await std::move(sharing);
    // The visibility test comes first, so shownMeetingId is asked only while the page is shown. If
    // "A" was shared and the page now shows "B", the link for "A" is not opened over "B"; without
    // the hook, visibility alone decides.
    if (!isShown(page) || (hooks.shownMeetingId && hooks.shownMeetingId() != meetingId)) {
        co_return;
    }
    if (shared.isOk()) {
        core::trackEvent(QStringLiteral("share_created"));
        showShareDialog(page.data(), shared.value());
    } else if (hooks.setErrorText) {
        hooks.setErrorText(core::errorMessageFor(shared.error()));
    }
    if (hooks.setLoading) {
        hooks.setLoading(false);
    }
}

} // namespace norvale::review
