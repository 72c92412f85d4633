#pragma once

// The citations of a hits frame: a JSON array of retrieval hits, each of which must have the shape
// of a memory hit, read strictly (a number written with a fraction or an exponent is not an integer,
// even when its value is whole).

#include "review/qa/rag_qa_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale::review {

struct HitsDecodeResult {
    // One citation per hit, in order; none when the text was refused.
    std::optional<QList<RagCitation>> citations;
    // Why the text was refused.
    QString error;
};

// Decodes `json`, the text between the frame's brackets. The whole text is refused when it is not
// JSON, not an array, or when any element is not a valid memory hit: an object whose `meetingId` is
// a non-empty string, `meetingTitle` and `text` strings, `meetingDate` an integer, `score` a number
// and `sourceType` a non-empty string (null or missing fails), and whose `startedAt` and `endedAt`,
// when present and not null, are integers.
HitsDecodeResult decodeMemoryHits(const QString& json);

} // namespace norvale::review
