/*
 * Makes the usual kinds of message and writes states out as one line of text. The factories set
 * only what differs from the struct's defaults. The text functions nest: a state lists its
 * messages, and a message lists its citations, through the same list helper.
 */
#include "review/qa/rag_qa_state.h"

#include <QStringList>

namespace norvale::review {

namespace {

// An absent value is written as the bare word null.
QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Overload resolution picks the toText for the element type. No items give "[]", and two give "[a,
// b]".
template <typename T> QString listText(const QList<T>& items)
{
    QStringList parts;
    for (const T& item : items) {
        parts << toText(item);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// The role is left at its default, user.
RagQaMessage RagQaMessage::question(QString text)
{
    RagQaMessage message;
    message.content = std::move(text);
    return message;
}

RagQaMessage RagQaMessage::answer(QString text)
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.content = std::move(text);
    return message;
}

// With its empty content and no error, this satisfies isPlaceholder until text or an error is set.
RagQaMessage RagQaMessage::placeholder()
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.streaming = true;
    return message;
}

// streaming stays false, so this is never taken for a placeholder; errorCode and citations stay
// unset.
RagQaMessage RagQaMessage::failed(QString error)
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.error = std::move(error);
    return message;
}

QString toText(const RagCitation& citation)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside an id is kept as text.
    return QStringLiteral("RagCitation(meetingId: %1, meetingTitle: %2)")
        .arg(citation.meetingId, citation.meetingTitle);
}

// An unset citation list is written as null and an empty one as [], so the two can be told apart.
QString toText(const RagQaMessage& message)
{
    return QStringLiteral("RagQaMessage(role: ") + platform::toText(message.role) +
           QStringLiteral(", content: ") + message.content + QStringLiteral(", streaming: ") +
           boolText(message.streaming) + QStringLiteral(", error: ") + optionalText(message.error) +
           QStringLiteral(", errorCode: ") +
           (message.errorCode ? platform::toText(*message.errorCode) : QStringLiteral("null")) +
           QStringLiteral(", citations: ") +
           (message.citations ? listText(*message.citations) : QStringLiteral("null")) + QLatin1Char(')');
}

QString toText(const RagQaState& state)
{
    // Enum values need the platform namespace spelled out, because the overloads here take only
    // structs.
    return QStringLiteral("RagQaState(messages: ") + listText(state.messages) +
           QStringLiteral(", sending: ") + boolText(state.sending) + QStringLiteral(", loading: ") +
           boolText(state.loading) + QStringLiteral(", thinkingStage: ") +
           platform::toText(state.thinkingStage) + QStringLiteral(", thinkingEnabled: ") +
           boolText(state.thinkingEnabled) + QLatin1Char(')');
}

} // namespace norvale::review
