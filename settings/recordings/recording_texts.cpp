/*
 * Formats a recording's title, size, time and export path for display and derives a file name for
 * its export. The functions keep no state and work from their arguments alone, apart from the time
 * text, which follows the computer's time zone. Cuts are counted in code points, so they never
 * split a surrogate pair.
 */
#include "settings/recordings/recording_texts.h"

#include "core/utils/code_points.h"
#include "core/utils/file_names.h"

#include <QDateTime>

#include <limits>

namespace norvale::settings {

QString recordingTitle(const QHash<QString, QString>& titles, const QString& meetingId)
{
    const auto found = titles.constFind(meetingId);
    if (found != titles.constEnd() && !found->trimmed().isEmpty()) {
        return *found;
    }
    return QStringLiteral("录音 ") + core::leftCodePoints(meetingId, 8);
}

QString recordingFileName(const QHash<QString, QString>& titles, const QString& meetingId)
{
    QString name = titles.value(meetingId).trimmed();
    // Runs before withoutHiddenControls, so a tab in the title stays visible as "_"; "a/b:c"
    // becomes "a_b_c".
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (u <= 0x1F || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' ||
            u == u'<' || u == u'>' || u == u'|') {
            c = QLatin1Char('_');
        }
    }
    // Controls of C0 became "_"; the other hidden ones go.
    name = core::withoutHiddenControls(name).trimmed();
    const QString fitted = core::portableFileName(core::leftCodePoints(name, 60), QStringLiteral(".wav"));
    if (fitted.isEmpty()) {
        return QStringLiteral("quastel_recording_") + meetingId + QStringLiteral(".wav");
    }
    return fitted;
}

QString recordingSizeText(quint64 bytes)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    // A value above the signed maximum is held there; a plain cast would turn negative and end in
    // the "B" branch.
    const qint64 size = bytes > static_cast<quint64>(max) ? max : static_cast<qint64>(bytes);
    if (size >= 1048576) {
        return QString::number(static_cast<double>(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    }
    if (size < 1024) {
        return QString::number(size) + QStringLiteral(" B");
    }
    return QString::number(static_cast<double>(size) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString recordingTimeText(qint64 createdAtMs)
{
    return QDateTime::fromMSecsSinceEpoch(createdAtMs)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString shortenedExportPath(const QString& path)
{
    const qsizetype count = core::codePointCount(path);
    if (count <= 40) {
        return path;
    }
    // The last 40 code points: skip the first count - 40 of them.
    const QString head = core::leftCodePoints(path, count - 40);
    // mid() counts UTF-16 units, hence head.size() and not count - 40. With 50 code points, head
    // holds the first 10.
    return QStringLiteral("...") + path.mid(head.size());
}

} // namespace norvale::settings
