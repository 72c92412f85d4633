#pragma once

// The minutes of the meetings of one database, their action items and share links, and the tables
// of meeting review (the question-answering topics and turns are QaStore's).

#include "qs_core/note_writer.h"
#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

// The tables of meeting review and question answering; Storage creates them with its own.
extern const char* const kReviewSchema;

struct NoteRow {
    std::string content;
    std::string style;
    std::int64_t generatedAt = 0;
    std::int64_t updatedAt = 0;
};

struct OpenActionItem {
    std::string meetingId;
    ActionItemRow item;
};

class NoteStore {
public:
    explicit NoteStore(Storage& storage) : m_storage(storage) {}

    std::optional<NoteRow> find(const std::string& meetingId);
    void save(const std::string& meetingId, const NoteRow& note);

    std::vector<ActionItemRow> items(const std::string& meetingId);
    void replaceItems(const std::string& meetingId, const std::vector<ActionItemRow>& items);
    // The open items of meetings that exist, newest meeting first, each meeting's in their order.
    std::vector<OpenActionItem> openItems();

    // Keeps a share link by the digests of its token and password (never the two themselves).
    void addShareLink(const std::string& meetingId, const std::string& tokenDigest,
                      const std::string& passwordDigest, std::int64_t createdAt, std::int64_t expiresAt);
    std::int64_t shareLinkCount(const std::string& meetingId);

private:
    Storage& m_storage;
};

// Stores minutes for a meeting in one transaction: the text, the meeting's note flag and preview,
// and its action items (replaced); `generatedTitle` becomes the title of a meeting without one.
// False when the meeting no longer exists.
bool storeNote(Storage& storage, const std::string& meetingId, const NoteRow& note,
               const std::string& preview, const std::vector<ActionItemRow>& items,
               const std::optional<std::string>& generatedTitle);

// Removes what meeting review keeps of a meeting: minutes, items, share links and its answer
// session (the questions asked about it and their answers).
void removeMeetingReview(Storage& storage, const std::string& meetingId);

} // namespace norvale::qs_core
