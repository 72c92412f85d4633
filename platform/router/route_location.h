#pragma once

// Locations are paths of '/'-separated segments with an optional query ("/postmeeting/a%2Fb",
// "/settings/feedback?errorCode=PHONE_INVALID"). Whoever builds a location from outside text (an id,
// an error code) percent-encodes each segment and each query key and value; the router decodes them
// exactly once, so any text comes back unchanged.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale::platform {

using QueryItems = QList<QPair<QString, QString>>;

// `text` with every byte of its UTF-8 form percent-encoded except the unreserved characters
// (letters, digits, "-", ".", "_", "~").
QString encodeLocationPart(const QString& text);
// One round of percent-decoding (UTF-8); "+" stays "+".
QString decodeLocationPart(const QString& text);

// "/" followed by the encoded segments joined with "/", then "?" and the encoded query items when
// there are any.
QString composeLocation(const QStringList& segments, const QueryItems& query = {});

struct ParsedLocation {
    // The location begins with "/".
    bool valid = false;
    // The path as written (still encoded), without query and fragment.
    QString path;
    // The decoded segments after the leading "/": "/" has none, "/a/" has "a" and "".
    QStringList segments;
    // The decoded query items in their order; a key without "=" has an empty value.
    QueryItems query;
};

// Splits a location at its first "?" (the query) and its first "#" (a fragment, ignored).
ParsedLocation parseLocation(const QString& location);

// The value of the last item named `key`, or none.
std::optional<QString> queryValue(const QueryItems& query, const QString& key);

} // namespace norvale::platform
