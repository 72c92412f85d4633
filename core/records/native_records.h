#pragma once

// Every record and enum that crosses the native interface.

#include "core/records/account_records.h"
#include "core/records/capture_records.h"
#include "core/records/import_progress.h"
#include "core/records/meeting_records.h"
#include "core/records/native_enums.h"
#include "core/records/review_records.h"
#include "core/records/speaker_entry.h"
