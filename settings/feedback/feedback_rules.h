#pragma once

// The rules of the feedback form that need no screen: the submitted text with its context footer,
// the description's limit, the contact check, the screenshot rules, the upload's stage text, and
// writing the diagnostics package to a file of its own.

#include "core/records/native_records.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvale::settings {

inline constexpr int kFeedbackMaxCodePoints = 2000;
inline constexpr int kFeedbackContactMaxCodePoints = 254;
inline constexpr int kFeedbackMaxScreenshots = 4;
inline constexpr qint64 kFeedbackScreenshotMaxBytes = 5242880;

// The description (trimmed), the context line when there is one, and the version line.
QString feedbackContent(const QString& description, const std::optional<QString>& errorCode,
                        const std::optional<QString>& meetingId, const QString& osVersion);
// 2000 minus the footer's code points, never below 0.
int feedbackDescriptionLimit(const std::optional<QString>& errorCode, const std::optional<QString>& meetingId,
                             const QString& osVersion);

// None when valid, else "请填写正确的邮箱或手机号".
std::optional<QString> validateContact(const QString& contact);

// png, jpg, jpeg or webp in any case.
bool isAllowedScreenshotExtension(const QString& path);
// Whether a file's leading bytes are those of a png, jpg or webp image (a name alone proves
// nothing).
bool isAllowedScreenshotImage(const QByteArray& leadingBytes);

QString feedbackStageText(const std::optional<core::FeedbackProgress>& progress);

// Writes `bytes` to a new file "quastel_feedback_<epochMs>.zip" in `tempDir` (joined with the
// platform's separator), created exclusively and owner-only, never through a link planted under
// that name; flushed to the disk. Returns the path; throws std::runtime_error on any failure (a
// partly written file is removed).
QString writeFeedbackPackage(const QString& tempDir, qint64 epochMs, const QByteArray& bytes);

} // namespace norvale::settings
