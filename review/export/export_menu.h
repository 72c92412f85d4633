#pragma once

#include "review/export/note_export.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvale::review {

// Which entries of the export menu can be chosen: the minutes ones need minutes that were found
// and are not blank in the editor, the transcript ones at least one segment.
struct ExportMenuEnablement {
    bool minutes = false;
    bool transcript = false;
    bool operator==(const ExportMenuEnablement&) const = default;
};

// Calls the given callback whenever the enabled entries may have changed, for as long as the
// given context object lives.
using ExportEnablementWatch = std::function<void(QObject* context, std::function<void()> changed)>;

// The export menu (key `postmeeting-export-menu`), opened as a popup with its left edge at the
// left edge of `button` and its top 6 pixels below the button's bottom edge. Its entries are
// enabled by `enablement`, asked when it opens and again on every call `watch` makes while it is
// open (the transcript arriving enables its entries in the open menu). Completes with the chosen
// entry; none when the menu is dismissed or the button goes away. Never runs an event loop of its
// own.
QCoro::Task<std::optional<NoteExportChoice>>
pickExportTarget(QWidget* button, std::function<ExportMenuEnablement()> enablement,
                 ExportEnablementWatch watch = {});

} // namespace norvale::review
