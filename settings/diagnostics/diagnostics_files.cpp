/*
 * Removes given texts from raw log bytes by matching their UTF-8 form.
 */
#include "settings/diagnostics/diagnostics_files.h"

#include <algorithm>

namespace norvale::settings {

QByteArray redactSecrets(QByteArray bytes, const QStringList& secrets, const QByteArray& mark)
{
    QList<QByteArray> encoded;
    for (const QString& secret : secrets) {
        if (!secret.isEmpty()) {
            encoded << secret.toUtf8();
        }
    }
    // With "ab" and "abc", replacing "ab" first would break up "abc" and leave its "c" in the log.
    std::sort(encoded.begin(), encoded.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    for (const QByteArray& secret : encoded) {
        bytes.replace(secret, mark);
    }
    return bytes;
}

} // namespace norvale::settings
