/*
 * Builds and splits locations so that any separator inside a segment, key or value comes back as
 * text. composeLocation() encodes each part before it adds separators, and parseLocation() cuts at
 * the separators before it decodes; swapping either order would let an encoded "/" split a
 * segment.
 */
#include "platform/router/route_location.h"

#include <QByteArray>

namespace norvale::platform {

QString encodeLocationPart(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString decodeLocationPart(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString composeLocation(const QStringList& segments, const QueryItems& query)
{
    QStringList parts;
    parts.reserve(segments.size());
    for (const QString& segment : segments) {
        parts << encodeLocationPart(segment);
    }
    QString location = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    QStringList items;
    for (const auto& [key, value] : query) {
        items << encodeLocationPart(key) + QLatin1Char('=') + encodeLocationPart(value);
    }
    if (!items.isEmpty()) {
        location += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    return location;
}

ParsedLocation parseLocation(const QString& location)
{
    ParsedLocation parsed;
    QString rest = location;
    // The fragment is cut first, so a "?" behind the "#" starts no query: "/a#b?c" has the path
    // "/a" alone.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        rest.truncate(hash);
    }
    QString queryText;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        queryText = rest.mid(question + 1);
        rest.truncate(question);
    }
    parsed.path = rest;
    parsed.valid = rest.startsWith(QLatin1Char('/'));
    if (!parsed.valid) {
        return parsed;
    }
    // Splitting the empty rest of "/" would give one empty segment instead of none.
    if (rest.size() > 1) {
        const QStringList raw = rest.mid(1).split(QLatin1Char('/'));
        for (const QString& segment : raw) {
            parsed.segments << decodeLocationPart(segment);
        }
    }
    if (!queryText.isEmpty()) {
        for (const QString& item : queryText.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" divides: "a=b=c" is the key "a" with the value "b=c". Empty
            // items, as in "a=1&&b=2", were skipped by the split.
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            const QString key = equals < 0 ? item : item.left(equals);
            const QString value = equals < 0 ? QString() : item.mid(equals + 1);
            parsed.query.append({decodeLocationPart(key), decodeLocationPart(value)});
        }
    }
    return parsed;
}

std::optional<QString> queryValue(const QueryItems& query, const QString& key)
{
    // Walked from the end, so "a=1&a=2" gives "2" for "a".
    for (auto it = query.crbegin(); it != query.crend(); ++it) {
        if (it->first == key) {
            return it->second;
        }
    }
    return std::nullopt;
}

} // namespace norvale::platform
