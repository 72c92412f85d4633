#pragma once

// Opening a listed meeting by its status: the live page, the recovery, the import, the pre-meeting
// form or the post-meeting page.

#include "core/records/meeting_records.h"

#include <QWidget>

namespace norvale::library {

enum class MeetingListVariant { home, meetingsPage };

// Navigates through the application's router. A recording meeting that is not live goes to the
// meetings page from the home page, and opens the recovery dialog over `context` on the meetings page.
void openMeetingByStatus(const core::MeetingSummary& meeting, bool live, MeetingListVariant variant,
                         QWidget* context = nullptr);

} // namespace norvale::library
