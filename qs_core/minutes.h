#pragma once

// Making a meeting's minutes from what is stored of it: the finals with the speakers' labels go
// through the note writer, and the result is stored with the meeting's action items.

#include "qs_core/meeting_store.h"
#include "qs_core/note_writer.h"
#include "qs_core/storage.h"

#include <string>

namespace norvale::qs_core {

// What the writer takes for the meeting. Throws CoreFailure: VAD_NO_VOICE when it has no final
// segment, CONTENT_TOO_LONG when its transcript is longer than the setting allows.
NoteInput minutesInput(Storage& storage, const MeetingRow& meeting);

// Writes and stores the minutes (CoreFailure as minutesInput); false when the meeting is gone.
bool generateMinutes(Storage& storage, const std::string& meetingId, NoteStyle style, std::int64_t now);

// The style the user chose in the settings (`noteStyle`): detailed, else the action-items style.
NoteStyle preferredNoteStyle(Storage& storage);

} // namespace norvale::qs_core
