#pragma once

#include "review/export/export_menu.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::review {

// What the export flow needs from the page that runs it. Every hook may be left empty.
struct NoteExportPageHooks {
    // Which menu entries can be chosen now; empty: none.
    std::function<ExportMenuEnablement()> enablement;
    // Calls `changed` whenever `enablement` may answer otherwise, for as long as `context` lives;
    // the open menu asks again then. Empty: the menu keeps what it read when it opened.
    ExportEnablementWatch watchEnablement;
    // The unsaved-edit guard with the action word ("导出"); true to go on. Empty: true.
    std::function<QCoro::Task<bool>(QString actionWord)> confirmUnsavedEdits;
    // The page's loading flag; setting it also clears the page's error text.
    std::function<void(bool loading)> setLoading;
};

// The export button's flow on the post-meeting page: the menu under `button`, the unsaved-edit
// guard for minutes, the page's loading flag, the export under the listed title, then the usage
// event `exported` and "已导出到 <path>", or the error's message. After every wait it stops
// silently when `page` (or, before the menu, `button`) is gone; a file the user confirmed is still
// written then, without a message.
QCoro::Task<void> runNoteExport(QPointer<QWidget> page, QPointer<QWidget> button, QString meetingId,
                                NoteExportPageHooks hooks);

} // namespace norvale::review
