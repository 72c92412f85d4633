#pragma once

// The simulated retrieval and answer writer of question answering: passages of the user's meetings
// (final segments, minutes lines, material texts) ranked by how many of the question's keywords they
// hold, the current meeting's first; the hits frame's JSON; and the answer, written from the hits in
// a few pieces that cite them as [1], [2], ... Deterministic: the same data and question give the
// same hits and answer.

#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

inline constexpr std::size_t kMaxHits = 5;
inline constexpr std::size_t kMaxHitsPerMeeting = 3;

struct Hit {
    std::string meetingId;
    std::string meetingTitle;
    std::string text;                    // the passage, on one line, cut to 80 code points
    std::int64_t meetingDate = 0;        // the meeting's start, ms since the epoch
    double score = 0;                    // the share of the question's keywords the passage holds
    std::string sourceType;              // "transcript", "note" or "material"
    std::optional<std::int64_t> startMs; // transcript passages: the segment's window in the meeting
    std::optional<std::int64_t> endMs;
};

// Lower-case Latin words and digits of two or more characters, and pairs of adjacent Chinese
// characters without a function word in them; at most 24, in order of appearance.
std::vector<std::string> questionKeywords(const std::string& question);

// The best passages for the question; with `currentMeeting`, that meeting's come first.
std::vector<Hit> retrieve(Storage& storage, const std::string& question,
                          const std::optional<std::string>& currentMeeting);

// The hits as a JSON array on one line (line breaks inside texts escaped).
std::string hitsJson(const std::vector<Hit>& hits);
// The same array with one element that fails the app's checks (an empty meeting id).
std::string invalidHitsJson(const std::vector<Hit>& hits);

// The answer in three to six pieces; none is shaped like a control frame.
std::vector<std::string> answerPieces(const std::vector<Hit>& hits);
// Whether a text frame would be read as a control frame rather than answer text.
bool isMarkerShaped(const std::string& frame);

// The hits in the wire form of a list of QaHistoryCitation, for the stored answer.
Blob citationsBlob(const std::vector<Hit>& hits);

} // namespace norvale::qs_core
