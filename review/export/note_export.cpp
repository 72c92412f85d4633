/*
 * Turns a meeting's text into a saved file. The text is fetched first, then a name is suggested
 * and a path asked for, and only then is the disclaimer added, the text encoded and the file
 * written. Helpers below the coroutine report trouble by throwing, and the coroutine converts that
 * into an Err result, while a cancelled dialog is a success without a path. The name and text
 * helpers share the same end-trimming function with different patterns.
 */
#include "review/export/note_export.h"

#include "core/log/logger.h"
#include "core/utils/code_points.h"
#include "core/utils/file_names.h"
#include "core/utils/whole_file.h"
#include "review/docx/docx_writer.h"
#include "review/docx/markdown_to_docx.h"

#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace norvale::review {

namespace {

const QString kNoteTag = QStringLiteral("note");

bool isRefusedFileNameChar(char32_t c)
{
    switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        // The remaining refused characters are the controls from 0 to 0x1F, which include tab and
        // line feed.
        return c <= 0x1F;
    }
}

// Every refused character (counted by code point, so a pair is never split) becomes "_".
QString replaceRefusedChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both halves of a surrogate pair lie above 0x7F, so they are copied as they stand. "Q3:
        // a/b" becomes "Q3_ a_b", with the length unchanged.
        if (c.unicode() <= 0x7F && isRefusedFileNameChar(c.unicode())) {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
    return out;
}

const QRegularExpression& whiteSpaceRun()
{
    // Compiled once and shared by later calls. The Unicode option makes \s match wide spaces too,
    // such as the ideographic space common in Chinese titles.
    static const QRegularExpression re(QStringLiteral("\\s+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& trailingDotsAndSpaces()
{
    static const QRegularExpression re(QStringLiteral("[.\\s]+$"),
                                       QRegularExpression::UseUnicodePropertiesOption |
                                           QRegularExpression::DontCaptureOption);
    return re;
}

const QRegularExpression& trailingWhiteSpace()
{
    static const QRegularExpression re(QStringLiteral("\\s+$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Also true for an empty text, as the loop then finds nothing to object to.
bool onlyUnderscores(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

// Removes a match of `re` that reaches the very end of `text` (a `$` alone also accepts a final
// line break, which would leave that break in place).
QString removeAtEnd(const QString& text, const QRegularExpression& re)
{
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Only a match ending at the last character is cut off. With the dots-and-spaces pattern,
        // "Plan.. " matches from index 4 to 7, its full size, and "Plan" is returned. Without such
        // a match the text comes back unchanged.
        if (match.capturedEnd() == text.size()) {
            return text.left(match.capturedStart());
        }
    }
    return text;
}

} // namespace

QString toText(NoteFormat format)
{
    return format == NoteFormat::word ? QStringLiteral("NoteFormat.word")
                                      : QStringLiteral("NoteFormat.markdown");
}

QString noteFormatExtension(NoteFormat format)
{
    return format == NoteFormat::word ? QStringLiteral("docx") : QStringLiteral("md");
}

QString noteFormatEventValue(NoteFormat format)
{
    // The usage event reuses the extension, so changing an extension also changes the reported
    // value.
    return noteFormatExtension(format);
}

QString noteTargetEventValue(core::NoteExportTarget target)
{
    return target == core::NoteExportTarget::note ? QStringLiteral("notes") : QStringLiteral("transcript");
}

QString noteExportDialogTitle(core::NoteExportTarget target)
{
    return target == core::NoteExportTarget::note ? QStringLiteral("导出会议纪要")
                                                  : QStringLiteral("导出转写原文");
}

QString noteDisclaimer(core::NoteExportTarget target)
{
    return target == core::NoteExportTarget::note
               ? QStringLiteral("本纪要由人工智能生成，仅供参考，请核实重要信息。")
               : QStringLiteral("本记录由机器转写生成，可能存在误差，请以录音为准。");
}

QString exportFileName(NoteFormat format, const QString& meetingId, const QString& title,
                       core::NoteExportTarget target)
{
    // Controls of C0 become "_" with the refused characters; the other hidden ones go.
    QString name = core::withoutHiddenControls(replaceRefusedChars(title));
    // Tabs and line feeds are already "_" here, so this step joins only the white space that is
    // left, such as ordinary or ideographic spaces.
    name.replace(whiteSpaceRun(), QStringLiteral(" "));
    name = name.trimmed();
    // Trimming comes before the cut so that leading spaces don't use up any of the 80 code points.
    name = core::leftCodePoints(name, 80);
    // Has to follow the cut, which can itself leave a space or dot at the end: if code point 80 is
    // a space, 79 remain.
    name = removeAtEnd(name, trailingDotsAndSpaces());

    const bool transcript = target == core::NoteExportTarget::transcript;
    const QString extension = QLatin1Char('.') + noteFormatExtension(format);
    if (!name.isEmpty() && !onlyUnderscores(name)) {
        return core::portableFileName(name, transcript ? QStringLiteral("_转写") + extension : extension);
    }
    return core::portableFileName(
        (transcript ? QStringLiteral("quastel_transcript_") : QStringLiteral("quastel_note_")) +
            replaceRefusedChars(meetingId),
        extension);
}

QString appendDisclaimer(const QString& text, core::NoteExportTarget target)
{
    const QString kept = removeAtEnd(text, trailingWhiteSpace());
    // Text made of white space alone counts as empty, so the file doesn't start with blank lines.
    // Otherwise "A\n\n\n" is reduced to "A" and gets exactly one blank line before the disclaimer.
    if (kept.isEmpty()) {
        return noteDisclaimer(target) + QLatin1Char('\n');
    }
    return kept + QStringLiteral("\n\n") + noteDisclaimer(target) + QLatin1Char('\n');
}

QByteArray encodeNoteBytes(NoteFormat format, const QString& text, const QString& produceId)
{
    // Markdown has no place for document properties, so produceId is used only for Word.
    if (format == NoteFormat::markdown) {
        return text.toUtf8();
    }
    DocxWriterOptions options;
    options.fontName = QStringLiteral("Times New Roman");
    options.fontSize = 24;
    return addCoreProperties(buildDocx(options, markdownToDocx(text)), produceId);
}

void writeNoteFile(const QString& path, const QByteArray& bytes)
{
    // The failure arrives as a value and is rethrown as an exception, so the caller handles it
    // together with dialog and conversion errors. The message is stored as UTF-8, which is how
    // exportToFile reads it back.
    if (const std::optional<core::WholeFileFailure> failed = core::writeWholeFile(path, bytes)) {
        throw NoteFileError(failed->describe(path).toStdString());
    }
}

QCoro::Task<core::Result<std::optional<QString>>> exportToFile(std::shared_ptr<const core::NoteService> notes,
                                                               NoteFormat format, QString meetingId,
                                                               QString title, core::NoteExportTarget target)
{
    using Outcome = core::Result<std::optional<QString>>;
    // The service pointer and the strings are parameters taken by value, so the coroutine owns
    // them across each suspension, even if the caller's copies are gone.
    QCoro::Task<core::Result<QString>> exporting = notes->exportText(meetingId, target);
    const core::Result<QString> text = co_await std::move(exporting);
    if (text.isErr()) {
        co_return Outcome(core::Err{text.error()});
    }

    const QString what = core::noteExportTargetName(target) + QLatin1Char(' ') + toText(format);
    QString failure;
    try {
        const QString suggested = exportFileName(format, meetingId, title, target);
        QCoro::Task<std::optional<QString>> choosing = notes->saveFile()(
            QStringList{noteFormatExtension(format)}, noteExportDialogTitle(target), suggested);
        const std::optional<QString> path = co_await std::move(choosing);
        if (!path) {
            // Cancelling is not an error: the caller gets Ok without a path and nothing is logged
            // or written.
            co_return Outcome(core::Ok<std::optional<QString>>{std::nullopt});
        }
        const QString fileText = appendDisclaimer(text.value(), target);
        // The id passed along joins the meeting id and the target's name with "-", so the minutes
        // and the transcript of one meeting are told apart.
        const QByteArray bytes = encodeNoteBytes(
            format, fileText, meetingId + QLatin1Char('-') + core::noteExportTargetName(target));
        writeNoteFile(*path, bytes);
        core::logInfo(kNoteTag, QStringLiteral("exported %1 to file %2").arg(what, *path));
        co_return Outcome(core::Ok<std::optional<QString>>{*path});
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    core::logWarn(kNoteTag, QStringLiteral("saveAsFile %1 failed: %2").arg(what, failure), failure);
    co_return Outcome(core::Err{
        core::QsException(core::QsErrorCode::internalError, QStringLiteral("导出失败: ") + failure)});
}

} // namespace norvale::review
