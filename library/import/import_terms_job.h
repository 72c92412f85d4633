#pragma once

// The terms step of an import: the hotwords of the meeting prepared from what the user entered and
// handed to the core beside the upload. The job owns copies of its inputs and reaches the page only
// through a guarded pointer: once started its native calls all go out, also when the page is gone;
// only its reports to the page are dropped then.

#include "core/api/api_port.h"
#include "core/services/config_service.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace norvale::library {

class ImportPageState;

struct ImportTermsJob {
    std::shared_ptr<core::ApiPort> port;
    std::shared_ptr<core::ConfigService> config;
    QString title;
    QString agenda;
    QString materialsText;
    QList<core::Participant> participants;
    QString meetingId;
    qsizetype contextLength = 0;
};

// Below this many code points of title, agenda and materials the hotwords of earlier meetings are
// used instead of an extraction.
inline constexpr qsizetype kMinExtractableLength = 20;

// Runs the step to its end and then tells `page` (when it is still there) that it has ended.
QCoro::Task<void> runImportTerms(ImportTermsJob job, QPointer<ImportPageState> page);

} // namespace norvale::library
