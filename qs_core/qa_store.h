#pragma once

// The question-answering sessions of one database: the topics of the Q&A page, and the turns of every
// session (a topic's, or a meeting's when its id is the session id).

#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

struct TopicRow {
    std::string id;
    std::string title;
    bool autoTitle = true; // the title is still the one it was created with
    std::string subtitle;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

struct TurnRow {
    std::string role; // "user" or "assistant"
    std::string text;
    std::int64_t createdAt = 0;
    Blob citations; // wire form of the list of QaHistoryCitation
};

class QaStore {
public:
    explicit QaStore(Storage& storage) : m_storage(storage) {}

    void createTopic(const TopicRow& topic);
    std::optional<TopicRow> topic(const std::string& id);
    // Last activity first.
    std::vector<TopicRow> topics();
    // False when there is no such topic.
    bool renameTopic(const std::string& id, const std::string& title);
    // The title from a topic's first question, unless it was renamed before.
    void titleFromQuestion(const std::string& id, const std::string& title);
    void touchTopic(const std::string& id, const std::string& subtitle, std::int64_t at);
    // Removes the topic with its turns.
    void removeTopic(const std::string& id);

    void addTurn(const std::string& sessionId, const TurnRow& turn);
    // The last `limit` turns, oldest first.
    std::vector<TurnRow> lastTurns(const std::string& sessionId, std::int64_t limit);

private:
    Storage& m_storage;
};

} // namespace norvale::qs_core
