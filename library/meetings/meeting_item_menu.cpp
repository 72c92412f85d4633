/*
 * Shows a popup menu with a single entry, waits without blocking for a choice or for the menu to
 * close, and on a choice hands the meeting to the rename prompt.
 */
#include "library/meetings/meeting_item_menu.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "library/meetings/meeting_rename_hook.h"
#include "platform/async/completer.h"

#include <QMenu>

namespace norvale::library {

QCoro::Task<void> showMeetingItemMenu(QPointer<QWidget> context, core::MeetingSummary meeting,
                                      QPoint globalPosition)
{
    if (!context) {
        co_return;
    }
    auto* menu = new QMenu(context->window());
    menu->setObjectName(QStringLiteral("meetings-item-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 0 16px 0 8px; }"));
    QAction* rename =
        menu->addAction(kit::appIcon(kit::AppIcon::editOutline, kit::appColorsOf(context).primaryText, 16),
                        QStringLiteral("重命名"));
    rename->setObjectName(QStringLiteral("meetings-item-menu-rename"));
    rename->setData(QStringLiteral("rename"));

    platform::Completer<bool> chosen;
    // The entry and the closing of the menu answer the same completer, so the wait below ends on
    // either path; closing without a choice answers false.
    QObject::connect(rename, &QAction::triggered, menu, [chosen]() mutable { chosen.complete(true); });
    kit::answerWhenMenuCloses(menu, chosen, false);
    menu->popup(globalPosition);
    const bool renameChosen = co_await chosen.wait();
    // The widget may have been destroyed while the menu was open, so the guarded pointer is tested
    // again before it is used.
    if (!renameChosen || !context) {
        co_return;
    }
    QCoro::Task<void> renaming = renameMeetingThroughPrompt(context, meeting.title, meeting.id);
    co_await std::move(renaming);
}

} // namespace norvale::library
