#pragma once

#include <QString>

namespace norvale::capture {

// One segment of the live transcript: a draft (text that may still change) or a final.
struct TranscriptSegment {
    QString segmentId;
    // -1: an unknown speaker.
    qint32 speakerId = 0;
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
    // A final that came from the live stream (shown with a short highlight).
    bool justReplaced = false;
    // Starred as a key segment of the meeting; always false for drafts.
    bool isKey = false;

    bool operator==(const TranscriptSegment&) const = default;

    // "TranscriptSegment(segmentId: s1, speakerId: 0, text: ..., ...)".
    QString toText() const;
};

} // namespace norvale::capture
