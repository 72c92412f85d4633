#pragma once

// The files a meeting's minutes or transcript are exported to: the suggested name, the disclaimer
// line, the bytes of each format and the export itself (text from the core, the save dialog, the
// file written whole or not at all).
//
//     QCoro::Task<Result<std::optional<QString>>> exporting = exportToFile(
//         notes, NoteFormat::word, meetingId, title, NoteExportTarget::transcript);

#include "core/errors/result.h"
#include "core/services/note_service.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norvale::review {

// The file format, in menu order.
enum class NoteFormat { markdown, word };

// "NoteFormat.markdown", "NoteFormat.word".
QString toText(NoteFormat format);
// "md" or "docx": the extension of the file and the only one the save dialog allows.
QString noteFormatExtension(NoteFormat format);
// "md" or "docx": the value of `format` in the usage event.
QString noteFormatEventValue(NoteFormat format);

// "notes" or "transcript": the value of `target` in the usage event.
QString noteTargetEventValue(core::NoteExportTarget target);
// The title of the save dialog.
QString noteExportDialogTitle(core::NoteExportTarget target);
// The line appended to every exported file.
QString noteDisclaimer(core::NoteExportTarget target);

// One entry of the export menu.
struct NoteExportChoice {
    NoteFormat format = NoteFormat::markdown;
    core::NoteExportTarget target = core::NoteExportTarget::note;
    bool operator==(const NoteExportChoice&) const = default;
};

// The suggested file name: the title with the characters file systems refuse (\ / : * ? " < > |
// and control characters) replaced by "_", white-space runs made one space, trimmed, cut to 80
// code points, trailing dots and spaces removed, "_转写" added for a transcript. A title that
// leaves nothing (or only underscores) gives "quastel_note_<id>" or "quastel_transcript_<id>",
// the id with the same replacement. Then "." and the format's extension; the whole name made
// portable (core::portableFileName): cut to what the file system takes, device names suffixed.
QString exportFileName(NoteFormat format, const QString& meetingId, const QString& title,
                       core::NoteExportTarget target);

// The text with trailing white space removed, a blank line and the target's disclaimer and a line
// feed; only the disclaimer and a line feed when nothing remains.
QString appendDisclaimer(const QString& text, core::NoteExportTarget target);

// The file's bytes: UTF-8 without a byte-order mark for Markdown; for Word the text converted to a
// document, packaged and given the core properties with `produceId`.
QByteArray encodeNoteBytes(NoteFormat format, const QString& text, const QString& produceId);

// Writing the file failed; the file at the path is as it was before.
class NoteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the whole content of the file at `path` with `bytes` (creating it when missing) through
// a temporary file that only takes the file's place once every byte is written. Throws
// NoteFileError otherwise, leaving any old file untouched.
void writeNoteFile(const QString& path, const QByteArray& bytes);

// The export: the text from the core (an Err is returned unchanged and no dialog opens), the save
// dialog, the file written. Ok(path) when written, Ok(none) when the dialog was cancelled, Err of
// an internal error "导出失败: <reason>" when the dialog, the conversion or the write failed
// (logged as a warning under `note`).
QCoro::Task<core::Result<std::optional<QString>>> exportToFile(std::shared_ptr<const core::NoteService> notes,
                                                               NoteFormat format, QString meetingId,
                                                               QString title, core::NoteExportTarget target);

} // namespace norvale::review
