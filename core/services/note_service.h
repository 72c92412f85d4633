#pragma once

// The minutes service over the port: the minutes or the transcript of a meeting as text, and the
// save-file step its file exports use. Every operation returns a Result (failures logged under the
// tag `note`).
//
//     const auto notes = providers().read(noteServiceProvider);
//     QCoro::Task<Result<QString>> exporting = notes->exportText(meetingId, NoteExportTarget::note);

#include "core/api/api_providers.h"
#include "core/errors/result.h"
#include "core/records/review_records.h"
#include "core/utils/save_file_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace norvale::core {

// What is exported: the minutes or the transcript.
enum class NoteExportTarget { note, transcript };

// "note" or "transcript": the form used in log lines and in the ids of written documents.
QString noteExportTargetName(NoteExportTarget target);
// "NoteExportTarget.note", "NoteExportTarget.transcript".
QString toText(NoteExportTarget target);

class NoteService {
public:
    NoteService(std::shared_ptr<ApiPort> apiPort, SaveFileFunction saveFile)
        : m_apiPort(std::move(apiPort)), m_saveFile(std::move(saveFile))
    {
    }

    const std::shared_ptr<ApiPort>& apiPort() const { return m_apiPort; }
    const SaveFileFunction& saveFile() const { return m_saveFile; }

    // The stored minutes as Markdown (never an editor's unsaved text), or the transcript as plain
    // text. Logs "exported <id> (<target>, <N> chars)", N in UTF-16 code units.
    QCoro::Task<Result<QString>> exportText(const QString& meetingId, NoteExportTarget target) const;

    // Stores `content` as the meeting's minutes. Logs "saved <id> (<N> chars)", N in UTF-16 code units.
    QCoro::Task<Result<void>> save(const QString& content, const QString& meetingId) const;

    // A share link with its access password for the meeting's minutes under `title`. Logs
    // "shared <id>" only: the link and the password stay out of the log.
    QCoro::Task<Result<ShareLink>> share(const QString& meetingId, const QString& title) const;

private:
    std::shared_ptr<ApiPort> m_apiPort;
    SaveFileFunction m_saveFile;
};

// A NoteService over the current port and save-file function (saveFileDialog when the latter is
// none); rebuilt when either changes.
std::shared_ptr<NoteService> makeNoteService(platform::Ref ref);

inline const platform::Provider<std::shared_ptr<NoteService>> noteServiceProvider{
    QStringLiteral("noteServiceProvider"), &makeNoteService};

} // namespace norvale::core
