/*
 * Exports, saves and shares a meeting's minutes through the API port, and builds the service from
 * its providers. Each operation runs inside guardApi, with logAfterSuccess writing a line only
 * when the port call succeeds. Those lines carry ids and sizes, not the text itself. The lambdas
 * capture the port rather than the service, so they do not rely on the service object that made
 * them.
 */
#include "core/services/note_service.h"

#include "core/errors/guard_api.h"
#include "core/services/service_calls.h"

namespace norvale::core {

namespace {
const QString kTag = QStringLiteral("note");
}

QString noteExportTargetName(NoteExportTarget target)
{
    return target == NoteExportTarget::note ? QStringLiteral("note") : QStringLiteral("transcript");
}

QString toText(NoteExportTarget target)
{
    return QStringLiteral("NoteExportTarget.") + noteExportTargetName(target);
}

QCoro::Task<Result<QString>> NoteService::exportText(const QString& meetingId, NoteExportTarget target) const
{
    return guardApi(kTag, QStringLiteral("export"), [port = m_apiPort, meetingId, target] {
        // Only the branch taken calls the port, and both give a text task, so the logging below
        // serves either target. The minutes are requested in the "markdown" format; the transcript
        // call takes no format.
        QCoro::Task<QString> call = target == NoteExportTarget::transcript
                                        ? port->exportTranscript(meetingId)
                                        : port->exportNote(meetingId, QStringLiteral("markdown"));
        return detail::logAfterSuccess<QString>(
            std::move(call), kTag, [meetingId, target](const QString& text) {
                return QStringLiteral("exported %1 (%2, %3 chars)")
                    .arg(meetingId, noteExportTargetName(target), QString::number(text.size()));
            });
    });
}

QCoro::Task<Result<void>> NoteService::save(const QString& content, const QString& meetingId) const
{
    // The port takes the id first and the content second, the reverse of this method. Both are
    // QString, so a swapped pair would still compile.
    return guardApi(kTag, QStringLiteral("save"), [port = m_apiPort, meetingId, content] {
        return detail::logAfterSuccess(
            port->saveNote(meetingId, content), kTag,
            QStringLiteral("saved %1 (%2 chars)").arg(meetingId).arg(content.size()));
    });
}

QCoro::Task<Result<ShareLink>> NoteService::share(const QString& meetingId, const QString& title) const
{
    return guardApi(kTag, QStringLiteral("share"), [port = m_apiPort, meetingId, title] {
        return detail::logAfterSuccess<ShareLink>(
            port->shareNote(meetingId, title), kTag,
            [meetingId](const ShareLink&) { return QStringLiteral("shared %1").arg(meetingId); });
    });
}

std::shared_ptr<NoteService> makeNoteService(platform::Ref ref)
{
    std::shared_ptr<ApiPort> port = ref.watch(apiPortProvider);
    const std::shared_ptr<const SaveFileFunction> saveFile = ref.watch(saveFileDialogProvider);
    // The provider's pointer may be null or may point to an empty function; both cases fall back
    // to saveFileDialog. The pointer is tested first, since the second test dereferences it.
    return std::make_shared<NoteService>(
        std::move(port), saveFile && *saveFile ? *saveFile : SaveFileFunction(&saveFileDialog));
}

} // namespace norvale::core
