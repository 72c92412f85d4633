#pragma once

// The texts of the recordings page: row titles, export names, sizes, times and shortened paths.

#include <QHash>
#include <QString>

namespace norvale::settings {

// The meeting's title when it is stored and not blank (as stored); else "录音 " and the first 8
// characters of the meeting id.
QString recordingTitle(const QHash<QString, QString>& titles, const QString& meetingId);

// The suggested export name: the trimmed title with \ / : * ? " < > | and control characters as "_",
// cut to 60 code points, plus ".wav", made portable (core::portableFileName: no trailing dots or
// blanks, device names suffixed); "quastel_recording_<id>.wav" when nothing is left.
QString recordingFileName(const QHash<QString, QString>& titles, const QString& meetingId);

// "1023 B", "1.0 KB", "1.0 MB" (one decimal from 1024 B and from 1 MiB on).
QString recordingSizeText(quint64 bytes);

// Local time "yyyy-MM-dd HH:mm".
QString recordingTimeText(qint64 createdAtMs);

// A path of more than 40 code points as "..." and its last 40; a shorter one as it is.
QString shortenedExportPath(const QString& path);

} // namespace norvale::settings
