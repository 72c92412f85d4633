#pragma once

// Recovery of a meeting left unfinished by an abnormal exit: the one dialog that offers to resume or
// archive it, the native steps that follow the answer, and the meetings page's flow. The home page's
// flow (the banner) is in library/home/recovery_banner.h.

#include "core/records/meeting_records.h"
#include "core/services/meeting_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace norvale::library {

enum class RecoveryAnswer { resume, archive, leave };

struct RecoveryDialogKeys {
    QString resume;
    QString archive;
};

inline const RecoveryDialogKeys kHomeRecoveryKeys{QStringLiteral("home-recovery-resume"),
                                                  QStringLiteral("home-recovery-abort")};
inline const RecoveryDialogKeys kMeetingsRecoveryKeys{QStringLiteral("meetings-resume-confirm"),
                                                      QStringLiteral("meetings-resume-abort")};

// Resuming is offered only to a meeting never resumed before.
bool recoveryOffersResume(qint64 resumeCount);
// The dialog's question for the meeting's title ("无标题会议" when empty) and resume count.
QString recoveryDialogContent(const QString& title, qint64 resumeCount);

// Shows "检测到未结束的会议" over the window of `context` and completes with the answer; "取消", a
// click beside the dialog and its dismissal leave the meeting as it is. No context: leave.
QCoro::Task<RecoveryAnswer> askRecovery(QPointer<QWidget> context, QString title, qint64 resumeCount,
                                        RecoveryDialogKeys keys);

enum class RecoveryOutcome {
    resumeReady,  // the other orphans are cleaned up and the recovery was reported
    resumeFailed, // the clean-up failed (warned and told); nothing to resume into
    archived,     // marked aborted and reported; a failed clean-up after it was told
    archiveFailed // marking it aborted failed (warned and told)
};

// What a flow logs under its own tag.
struct RecoveryLogNames {
    QString tag;
    QString resumeCleanupWarning;
};

// The native steps of a resume or an archive of `meetingId`. Failures are logged under the flow's
// tag and shown as error snack bars on `messenger`, taken before the first call so they are shown
// even when the page has gone meanwhile.
QCoro::Task<RecoveryOutcome> runRecoveryAnswer(RecoveryAnswer answer, QString meetingId,
                                               std::shared_ptr<core::MeetingService> service,
                                               QPointer<QWidget> messenger, RecoveryLogNames names);

// The meetings page's recovery of `meeting` (its own title and resume count, no reload before the
// dialog): a resume opens the live page on it while `context` is still shown and the session the
// flow began in goes on; an archive reloads the shared list. `onBusy` is told true once an answer to
// resume or archive is given and false when the flow ends.
QCoro::Task<void> resumeUnfinishedMeeting(QPointer<QWidget> context, core::MeetingSummary meeting,
                                          std::function<void(bool)> onBusy = {});

} // namespace norvale::library
