/*
 * Turns the raw values of a feedback into what may be sent or shown, through free functions that
 * keep no state between calls. The text builder also serves as the measure for the description's
 * limit, so both must be given the same error code, meeting and system version. The contact and
 * screenshot checks stand alone and decide from their argument only. The package writer at the end
 * is the one function here that writes to the disk, and it reports failure by throwing.
 */
#include "settings/feedback/feedback_rules.h"

#include "core/usage/usage_events.h"
#include "core/utils/code_points.h"
#include "core/utils/format.h"
#include "core/utils/native_files.h"
#include "shared/materials/clipboard_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace norvale::settings {

namespace {

// An empty string counts as absent, so it never leaves a label without a value in the context
// line.
bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

} // namespace

QString feedbackContent(const QString& description, const std::optional<QString>& errorCode,
                        const std::optional<QString>& meetingId, const QString& osVersion)
{
    // The description keeps its place even when empty; the line breaks that follow it then remain
    // part of the footer.
    QStringList lines{description.trimmed()};
    if (present(errorCode) || present(meetingId)) {
        QStringList parts;
        if (present(errorCode)) {
            parts << QStringLiteral("错误码：") + *errorCode;
        }
        if (present(meetingId)) {
            parts << QStringLiteral("会议：") + *meetingId;
        }
        lines << QString() << QStringLiteral("[上下文] ") + parts.join(QStringLiteral("；"));
    }
    lines << QString()
          << QStringLiteral("[v") + QString::fromLatin1(core::kAppVersion) + QStringLiteral(" / ") +
                 osVersion + QLatin1Char(']');
    return lines.join(QLatin1Char('\n'));
}

int feedbackDescriptionLimit(const std::optional<QString>& errorCode, const std::optional<QString>& meetingId,
                             const QString& osVersion)
{
    // Building the text from an empty description leaves exactly what is added around a real one,
    // line breaks included. With a footer of 60 code points the limit is 1940, and the two
    // together make 2000.
    const qsizetype footer =
        core::codePointCount(feedbackContent(QString(), errorCode, meetingId, osVersion));
    return static_cast<int>(std::max<qsizetype>(0, kFeedbackMaxCodePoints - footer));
}

std::optional<QString> validateContact(const QString& contact)
{
    const QString message = QStringLiteral("请填写正确的邮箱或手机号");
    const QString text = contact.trimmed();
    // The contact is optional: blank text passes.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (core::codePointCount(text) > kFeedbackContactMaxCodePoints) {
        return message;
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString local = text.left(at);
        const QString domain = text.mid(at + 1);
        if (!local.isEmpty() && !domain.isEmpty() && domain.contains(QLatin1Char('.'))) {
            return std::nullopt;
        }
    }
    // Usual phone punctuation is dropped before matching: "(010) 1234-5678" becomes "01012345678",
    // whose 11 digits pass.
    QString digits;
    for (const QChar c : text) {
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('(') && c != QLatin1Char(')')) {
            digits += c;
        }
    }
    static const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{6,20}")));
    if (phone.match(digits).hasMatch()) {
        return std::nullopt;
    }
    return message;
}

bool isAllowedScreenshotExtension(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QStringLiteral("png") || extension == QStringLiteral("jpg") ||
           extension == QStringLiteral("jpeg") || extension == QStringLiteral("webp");
}

bool isAllowedScreenshotImage(const QByteArray& leadingBytes)
{
    // The shared recogniser also knows bmp, which this form does not take; unrecognised bytes are
    // refused too.
    const std::optional<QString> format = shared::recognisedImageFormat(leadingBytes);
    return format && *format != QStringLiteral("bmp");
}

QString feedbackStageText(const std::optional<core::FeedbackProgress>& progress)
{
    // Before the first progress event the text is the same as for signing, so the dialog never
    // opens with an empty line.
    if (!progress || progress->stage == QStringLiteral("signing")) {
        return QStringLiteral("正在准备上传…");
    }
    if (progress->stage == QStringLiteral("uploading")) {
        // The index counts from 0: index 1 of 3 shots reads "2/3".
        return QStringLiteral("上传中（第 ") + QString::number(progress->shotIndex + 1) + QLatin1Char('/') +
               QString::number(progress->shotCount) + QStringLiteral(" 张，") +
               core::formatByteSize(static_cast<qint64>(progress->sentBytes)) + QLatin1Char('/') +
               core::formatByteSize(static_cast<qint64>(progress->totalBytes)) + QStringLiteral("）");
    }
    if (progress->stage == QStringLiteral("submitting")) {
        return QStringLiteral("正在提交…");
    }
    if (progress->stage == QStringLiteral("completed")) {
        return QStringLiteral("提交完成");
    }
    return QStringLiteral("正在上传…");
}

QString writeFeedbackPackage(const QString& tempDir, qint64 epochMs, const QByteArray& bytes)
{
    const QString path = QDir(tempDir).filePath(QStringLiteral("quastel_feedback_%1.zip").arg(epochMs));
    const QString native = QDir::toNativeSeparators(path);
    const core::ExclusiveWrite written = core::writeExclusiveFile(native, bytes);
    // A taken name is not retried under another one; it throws just like a failed creation.
    switch (written.outcome) {
    case core::ExclusiveWrite::Outcome::written:
        return native;
    case core::ExclusiveWrite::Outcome::nameTaken:
    case core::ExclusiveWrite::Outcome::createFailed:
        throw std::runtime_error("cannot create " + path.toStdString() + ": " + written.error.toStdString());
    case core::ExclusiveWrite::Outcome::writeFailed:
        break;
    }
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + written.error.toStdString());
}

} // namespace norvale::settings
