/*
 * Turns a meeting's stored transcript into minutes: generateMinutes looks the meeting up,
 * minutesInput gathers its segments and speaker labels, writeNote composes the text and storeNote
 * saves it. A missing meeting gives false, while a transcript that is empty or too long throws
 * before anything is stored.
 */
#include "qs_core/minutes.h"

#include "qs_core/config_store.h"
#include "qs_core/function_table.h"
#include "qs_core/note_store.h"
#include "qs_core/review_controls.h"
#include "qs_core/transcript_store.h"

namespace norvale::qs_core {

NoteInput minutesInput(Storage& storage, const MeetingRow& meeting)
{
    TranscriptStore transcript(storage);
    NoteInput input;
    input.meetingStart = meeting.startedAt;
    std::int64_t length = 0;
    const std::int64_t limit = review_settings::noteMaxCodePoints();
    for (SegmentRow& segment : transcript.segments(meeting.id)) {
        // Counted in code points, not bytes, since a Chinese character takes three bytes in UTF-8.
        // A total of exactly the limit still passes.
        length += static_cast<std::int64_t>(review_text::codePoints(segment.text));
        if (length > limit) {
            throw CoreFailure("CONTENT_TOO_LONG", "会议内容过长，无法生成纪要");
        }
        input.lines.push_back(
            NoteLine{segment.speaker, std::move(segment.text), segment.startMs, segment.endMs});
    }
    if (input.lines.empty()) {
        throw CoreFailure("VAD_NO_VOICE", "会议没有可用的转写内容，无法生成纪要");
    }
    for (const SpeakerRow& speaker : transcript.speakers(meeting.id)) {
        if (speaker.label) {
            input.labels.emplace(speaker.speaker, *speaker.label);
        }
    }
    return input;
}

bool generateMinutes(Storage& storage, const std::string& meetingId, NoteStyle style, std::int64_t now)
{
    const auto meeting = MeetingStore(storage).find(meetingId);
    if (!meeting) {
        return false;
    }
    // No transaction spans the writing, so the meeting can vanish meanwhile; storeNote looks it up
    // again, and its false is passed on.
    const WrittenNote note = writeNote(minutesInput(storage, *meeting), style);
    return storeNote(storage, meetingId, NoteRow{note.markdown, noteStyleName(style), now, now}, note.preview,
                     note.items, note.title);
}

NoteStyle preferredNoteStyle(Storage& storage)
{
    return ConfigStore(storage).get("noteStyle").value_or("") == "detailed" ? NoteStyle::detailed
                                                                            : NoteStyle::actionItems;
}

} // namespace norvale::qs_core
