#pragma once

// The conversation of one question-answering session as the controller holds it: immutable values,
// compared field by field.

#include "core/errors/qs_error_code.h"
#include "platform/ffi/wire_enum.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale::review {

enum class RagQaRole { user, assistant };

// What the panel shows while an answer is awaited and no text has arrived yet.
enum class RagThinkingStage { none, reviewing, searching, composing };

// One source of an answer.
struct RagCitation {
    QString meetingId;
    QString meetingTitle;

    bool operator==(const RagCitation&) const = default;
};

struct RagQaMessage {
    RagQaRole role = RagQaRole::user;
    // The question; or the answer text received so far.
    QString content;
    // True while the answer is being received or awaited.
    bool streaming = false;
    // The user message of a failed answer.
    std::optional<QString> error;
    // The code, only when the failure came from an error frame.
    std::optional<core::QsErrorCode> errorCode;
    std::optional<QList<RagCitation>> citations;

    bool operator==(const RagQaMessage&) const = default;

    bool isAssistant() const { return role == RagQaRole::assistant; }
    bool isUser() const { return role == RagQaRole::user; }
    // The answer placeholder: awaited, no text yet, not failed.
    bool isPlaceholder() const { return isAssistant() && streaming && content.isEmpty() && !error; }

    static RagQaMessage question(QString text);
    static RagQaMessage answer(QString text);
    // An assistant message with empty content, streaming, nothing else set.
    static RagQaMessage placeholder();
    // An assistant message with empty content, not streaming, failed with `error`.
    static RagQaMessage failed(QString error);
};

struct RagQaState {
    QList<RagQaMessage> messages; // oldest first
    // A question is being answered over a live stream of the controller.
    bool sending = false;
    // The stored conversation of the session is being loaded.
    bool loading = false;
    RagThinkingStage thinkingStage = RagThinkingStage::none;
    // Deep thinking is on; sent with every question.
    bool thinkingEnabled = false;

    bool operator==(const RagQaState&) const = default;
};

// "RagCitation(meetingId: <id>, meetingTitle: <title>)"
QString toText(const RagCitation& citation);
// "RagQaMessage(role: RagQaRole.user, content: ..., streaming: false, error: null, errorCode: null,
// citations: null)"
QString toText(const RagQaMessage& message);
// "RagQaState(messages: [...], sending: ..., loading: ..., thinkingStage: RagThinkingStage.none,
// thinkingEnabled: ...)"
QString toText(const RagQaState& state);

} // namespace norvale::review

namespace norvale::platform {

template <> struct EnumTable<review::RagQaRole> {
    using enum review::RagQaRole;
    static constexpr std::string_view typeName = "RagQaRole";
    static constexpr std::array<EnumEntry<review::RagQaRole>, 2> entries{
        {{user, "user"}, {assistant, "assistant"}}};
};
static_assert(enumTableInDeclaredOrder<review::RagQaRole>());

template <> struct EnumTable<review::RagThinkingStage> {
    using enum review::RagThinkingStage;
    static constexpr std::string_view typeName = "RagThinkingStage";
    static constexpr std::array<EnumEntry<review::RagThinkingStage>, 4> entries{
        {{none, "none"}, {reviewing, "reviewing"}, {searching, "searching"}, {composing, "composing"}}};
};
static_assert(enumTableInDeclaredOrder<review::RagThinkingStage>());

} // namespace norvale::platform
