#pragma once

// The materials of the live meeting: the ones stored with it and the ones being added. Each file
// added during the meeting becomes a job, converted and stored one at a time in the order queued;
// jobs go on after the panel closes and land in their own meeting.
//
//     auto& materials = providers().notifier(meetingMaterialsProvider);
//     materials.bindMeeting(meetingId);
//     materials.enqueueFiles(meetingId, paths);

#include "core/api/api_port.h"
#include "core/records/capture_records.h"
#include "platform/async/completer.h"
#include "platform/state/provider_container.h"
#include "shared/materials/material_providers.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace norvale::capture {

enum class MaterialEntryStatus { converting, failed, ready };

// "MaterialEntryStatus.<name>".
QString materialEntryStatusText(MaterialEntryStatus status);

struct MaterialEntry {
    QString id;
    QString meetingId;
    QString name;
    std::optional<core::FileType> fileType;
    MaterialEntryStatus status = MaterialEntryStatus::converting;
    std::optional<QString> materialId;
    std::optional<QString> path;
    bool deleteAfter = false;
    std::optional<QString> error;

    bool operator==(const MaterialEntry&) const = default;
};

struct MeetingMaterialsState {
    QList<MaterialEntry> entries;
    bool busy = false;
    bool loadFailed = false;

    bool operator==(const MeetingMaterialsState&) const = default;
};

// The native core took the file but stored none of it.
class MaterialSaveFailedException : public std::runtime_error {
public:
    MaterialSaveFailedException() : std::runtime_error("MaterialSaveFailedException") {}
};

struct MaterialJob {
    QString id;
    QString meetingId;
    QString name;
    QString path;
    bool deleteAfter = false;
    // Ends when the job is stored, or fails with its error; a failure nobody waits for is dropped.
    platform::Completer<void> done;
    // Set once stored when the meeting held the same content already (nothing new was added).
    std::shared_ptr<bool> alreadyStored = std::make_shared<bool>(false);
};

// What a paste from the clipboard came to.
enum class PasteResult { noImage, added, alreadyStored };

// The user message of a failed job: the size explains a refusal of a file over 20 MiB.
QString jobFailureMessage(std::exception_ptr error, const QString& path);

class MeetingMaterialsController final : public platform::StateNotifier<MeetingMaterialsState> {
public:
    MeetingMaterialsController(std::shared_ptr<core::ApiPort> port,
                               shared::ClipboardImageReader clipboardReader, QString tempDir);

    const std::optional<QString>& meetingId() const { return m_meetingId; }

    QCoro::Task<void> bindMeeting(QString meetingId);
    QCoro::Task<bool> reloadMaterials(QString meetingId);
    void enqueueFiles(const QString& meetingId, const QStringList& paths);
    MaterialJob enqueueJob(const QString& name, const QString& path, const QString& meetingId,
                           bool deleteAfter = false);
    // Whether a screenshot was added or found stored already; throws core::ClipboardImageException
    // or the job's error.
    QCoro::Task<PasteResult> pasteFromClipboard(QString meetingId);
    QCoro::Task<void> deleteStoredMaterial(QString meetingId, QString materialId);
    void retryJob(const QString& entryId);
    void dismissFailed(const QString& entryId);

private:
    void upsertEntry(const MaterialEntry& entry);
    void removeEntry(const QString& id);
    std::optional<MaterialEntry> findEntry(const QString& id) const;
    QCoro::Task<void> drainQueue(platform::AliveToken alive);
    QCoro::Task<void> runJob(MaterialJob job, platform::AliveToken alive);
    void setBusy(bool busy);

    std::shared_ptr<core::ApiPort> m_port;
    shared::ClipboardImageReader m_clipboardReader;
    QString m_tempDir;
    std::optional<QString> m_meetingId;
    std::deque<MaterialJob> m_queue;
    bool m_draining = false;
    int m_jobCounter = 0;
};

std::unique_ptr<MeetingMaterialsController> createMeetingMaterialsController(platform::Ref ref);

inline const platform::NotifierProvider<MeetingMaterialsController> meetingMaterialsProvider{
    QStringLiteral("meetingMaterialsProvider"), &createMeetingMaterialsController,
    platform::ProviderScope::user};

} // namespace norvale::capture
