/*
 * Runs one export from the button press to the final message, as a chain of waits: menu,
 * unsaved-edit guard, export. The page can be destroyed during each wait, so its guarded pointer
 * is tested again before it or its loading hook is used. Cancelling in the menu or the guard ends
 * the flow before the loading flag is touched.
 */
#include "review/export/note_export_flow.h"

#include "core/errors/error_messages.h"
#include "core/services/note_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_snack_bar.h"
#include "platform/state/provider_container.h"
#include "review/postmeeting/meeting_title.h"

namespace norvale::review {

QCoro::Task<void> runNoteExport(QPointer<QWidget> page, QPointer<QWidget> button, QString meetingId,
                                NoteExportPageHooks hooks)
{
    if (!button) {
        co_return;
    }
    std::function<ExportMenuEnablement()> enablement = hooks.enablement;
    // Calling an empty std::function would throw, so a missing hook is replaced by one that
    // answers false for both groups, leaving the menu's entries disabled.
    if (!enablement) {
        enablement = [] { return ExportMenuEnablement{}; };
    }
    QCoro::Task<std::optional<NoteExportChoice>> picking =
        pickExportTarget(button.data(), std::move(enablement), hooks.watchEnablement);
    const std::optional<NoteExportChoice> choice = co_await std::move(picking);
    if (!choice || !page) {
        co_return;
    }
    // The guard applies to minutes only; a transcript export goes straight on.
    if (choice->target == core::NoteExportTarget::note && hooks.confirmUnsavedEdits) {
        QCoro::Task<bool> confirming = hooks.confirmUnsavedEdits(QStringLiteral("导出"));
        const bool goOn = co_await std::move(confirming);
        if (!goOn) {
            co_return;
        }
    }
    // Tested again because the page may have closed while the confirmation was open.
    if (!page) {
        co_return;
    }
    if (hooks.setLoading) {
        hooks.setLoading(true);
    }

    const std::shared_ptr<const core::NoteService> notes =
        platform::providers().read(core::noteServiceProvider);
    const QString title = meetingTitleOrUntitled(meetingId);
    QCoro::Task<core::Result<std::optional<QString>>> exporting =
        exportToFile(notes, choice->format, meetingId, title, choice->target);
    const core::Result<std::optional<QString>> outcome = co_await std::move(exporting);
    // The loading flag is left alone here, since it belongs to the page that has gone.
    if (!page) {
        co_return;
    }
    if (outcome.isOk()) {
        // Ok without a path means the save dialog was cancelled: no event and no message, but the
        // loading flag below is still cleared.
        if (const std::optional<QString>& path = outcome.value()) {
            core::trackEventProps(QStringLiteral("exported"),
                                  {{QStringLiteral("target"), noteTargetEventValue(choice->target)},
                                   {QStringLiteral("format"), noteFormatEventValue(choice->format)}});
            // The path as the system writes it (backslashes on Windows).
            kit::showAppSuccess(page.data(), QStringLiteral("已导出到 ") + QDir::toNativeSeparators(*path));
        }
    } else {
        kit::showAppError(page.data(), core::errorMessageFor(outcome.error()));
    }
    if (hooks.setLoading) {
        hooks.setLoading(false);
    }
}

} // namespace norvale::review
