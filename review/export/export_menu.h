#pragma once

#include "review/export/note_export.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::review {

// Which entries of the export menu can be chosen: the minutes ones need minutes that were found
// and are not blank in the editor, the transcript ones at least one segment.
struct ExportMenuEnablement {
    bool minutes = false;
    bool transcript = false;
    bool operator==(const ExportMenuEnablement&) const = default;
};

// The export menu (key `postmeeting-export-menu`), opened as a popup with its left edge at the
// left edge of `button` and its top 6 pixels below the button's bottom edge. Completes with the
// chosen entry; none when the menu is dismissed or the button goes away. Never runs an event loop
// of its own.
QCoro::Task<std::optional<NoteExportChoice>> pickExportTarget(QWidget* button, ExportMenuEnablement enabled);

} // namespace norvale::review
