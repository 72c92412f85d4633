/*
 * Keeps the list of materials for one bound meeting and puts new files through a queue, one job at
 * a time. enqueueJob adds a converting row and starts drainQueue; runJob asks the port for the
 * file's type and text, stores them and reloads the list, where the stored record takes the place
 * of the job's row. A failed job leaves a row that waits for retryJob or dismissFailed. State
 * changes are made on a copy that is passed to setState. An alive token tells a resumed coroutine
 * whether the controller still exists.
 */
#include "capture/materials/meeting_materials_controller.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "shared/materials/clipboard_image.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace norvale::capture {

namespace {

const QString kTag = QStringLiteral("meeting_materials");
constexpr double kMiB = 1048576.0;
constexpr double kRefusedSizeMiB = 20.0;

} // namespace

// ready leaves the switch for the last return, so a value outside the enum gives that text as
// well.
QString materialEntryStatusText(MaterialEntryStatus status)
{
    switch (status) {
    case MaterialEntryStatus::converting:
        return QStringLiteral("MaterialEntryStatus.converting");
    case MaterialEntryStatus::failed:
        return QStringLiteral("MaterialEntryStatus.failed");
    case MaterialEntryStatus::ready:
        break;
    }
    return QStringLiteral("MaterialEntryStatus.ready");
}

// Rethrows the error to choose a text by its type. For a port error the file's size is checked
// first: 31457280 bytes is 30 MiB, over the limit, so the text names 30MB. A file of exactly 20
// MiB, or one that no longer exists, gets the message of the port error itself.
QString jobFailureMessage(std::exception_ptr error, const QString& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const MaterialSaveFailedException&) {
        return QStringLiteral("材料保存失败，请重试");
    } catch (const core::ApiError& apiError) {
        const QFileInfo file(path);
        if (file.exists()) {
            const double mib = static_cast<double>(file.size()) / kMiB;
            if (mib > kRefusedSizeMiB) {
                return QStringLiteral("文件超过 20MB 上限（实际约 %1MB），请压缩后重传")
                    .arg(std::llround(mib));
            }
        }
        return core::errorMessageFor(core::QsException::fromApiError(apiError));
    } catch (...) {
        return QStringLiteral("材料转换失败");
    }
}

// An empty tempDir stands for the system's temporary directory.
MeetingMaterialsController::MeetingMaterialsController(std::shared_ptr<core::ApiPort> port,
                                                       shared::ClipboardImageReader clipboardReader,
                                                       QString tempDir)
    : StateNotifier(MeetingMaterialsState{}), m_port(std::move(port)),
      m_clipboardReader(std::move(clipboardReader)),
      m_tempDir(tempDir.isEmpty() ? QDir::tempPath() : std::move(tempDir))
{
}

// Replaces the row with the same id in place, so a job keeps its position while its status
// changes; a new id goes to the end. Rows of a meeting that is not bound are dropped, and so is
// everything while none is bound, because an empty optional differs from any id.
void MeetingMaterialsController::upsertEntry(const MaterialEntry& entry)
{
    if (entry.meetingId != m_meetingId) {
        return;
    }
    MeetingMaterialsState next = state();
    for (MaterialEntry& existing : next.entries) {
        if (existing.id == entry.id) {
            existing = entry;
            setState(std::move(next));
            return;
        }
    }
    next.entries.append(entry);
    setState(std::move(next));
}

void MeetingMaterialsController::removeEntry(const QString& id)
{
    MeetingMaterialsState next = state();
    next.entries.removeIf([&](const MaterialEntry& entry) { return entry.id == id; });
    setState(std::move(next));
}

// Returns a copy, which stays valid when setState replaces the list.
std::optional<MaterialEntry> MeetingMaterialsController::findEntry(const QString& id) const
{
    for (const MaterialEntry& entry : state().entries) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

void MeetingMaterialsController::setBusy(bool busy)
{
    MeetingMaterialsState next = state();
    next.busy = busy;
    setState(std::move(next));
}

// Does nothing when the meeting is bound already. The id is taken by value because the coroutine
// can outlive the caller's argument.
QCoro::Task<void> MeetingMaterialsController::bindMeeting(QString meetingId)
{
    if (m_meetingId == meetingId) {
        co_return;
    }
    const platform::AliveToken alive = aliveToken();
    // Set before the reload, which throws away records that are not for the bound meeting.
    m_meetingId = meetingId;
    QCoro::Task<bool> reload = reloadMaterials(meetingId);
    const bool ok = co_await std::move(reload);
    if (!alive) {
        co_return;
    }
    MeetingMaterialsState next = state();
    if (ok) {
        next.loadFailed = false;
    } else {
        // Without this the comparison at the top would turn a second try into a no-op.
        m_meetingId.reset();
        next.loadFailed = true;
    }
    setState(std::move(next));
}

// Returns false only when the port fails with an ApiError; the rows shown so far then stay as they
// are.
QCoro::Task<bool> MeetingMaterialsController::reloadMaterials(QString meetingId)
{
    const platform::AliveToken alive = aliveToken();
    QList<core::MaterialRecord> records;
    try {
        QCoro::Task<QList<core::MaterialRecord>> call = m_port->listMaterials(meetingId);
        records = co_await std::move(call);
    } catch (const core::ApiError& error) {
        core::logWarn(kTag, QStringLiteral("材料列表读取失败: ") + error.code());
        co_return false;
    }
    // Another meeting may have been bound during the wait. The records are then dropped, but the
    // read itself worked, hence true.
    if (!alive || m_meetingId != meetingId) {
        co_return true;
    }
    MeetingMaterialsState next = state();
    QList<MaterialEntry> entries;
    for (const core::MaterialRecord& record : records) {
        entries.append({record.id, meetingId, record.fileName, record.fileType, MaterialEntryStatus::ready,
                        record.id, std::nullopt, false, std::nullopt});
    }
    // Converting and failed rows exist only in this state, so they are carried over behind the
    // stored records. Old ready rows are left out, since the records just read replace them.
    for (const MaterialEntry& entry : state().entries) {
        if (entry.status != MaterialEntryStatus::ready && entry.meetingId == meetingId) {
            entries.append(entry);
        }
    }
    next.entries = entries;
    setState(std::move(next));
    co_return true;
}

void MeetingMaterialsController::enqueueFiles(const QString& meetingId, const QStringList& paths)
{
    for (const QString& path : paths) {
        enqueueJob(shared::pickedFileName(path), path, meetingId);
    }
}

MaterialJob MeetingMaterialsController::enqueueJob(const QString& name, const QString& path,
                                                   const QString& meetingId, bool deleteAfter)
{
    // Counted up first, so the ids run job-1, job-2 and so on and do not repeat within one
    // controller.
    ++m_jobCounter;
    MaterialJob job{QStringLiteral("job-%1").arg(m_jobCounter), meetingId, name, path, deleteAfter, {}};
    upsertEntry({job.id, meetingId, name, std::nullopt, MaterialEntryStatus::converting, std::nullopt, path,
                 deleteAfter, std::nullopt});
    // Must come before the drain: a QCoro task starts running when it is called, and would end at
    // once on an empty queue.
    m_queue.push_back(job);
    QCoro::Task<void> drain = drainQueue(aliveToken());
    platform::detach(QStringLiteral("meeting_materials.drain"), std::move(drain));
    return job;
}

// A second call during a drain returns at once; the running loop finds the added job, because it
// tests the queue again after each one.
QCoro::Task<void> MeetingMaterialsController::drainQueue(platform::AliveToken alive)
{
    if (m_draining) {
        co_return;
    }
    m_draining = true;
    setBusy(true);
    // Clears the flag on each way out, a thrown logic_error included. It is set up after the early
    // return, so a second call cannot clear the flag of the running drain.
    struct Done {
        MeetingMaterialsController* self;
        platform::AliveToken alive;
        ~Done()
        {
            if (alive) {
                self->m_draining = false;
                self->setBusy(false);
            }
        }
    } done{this, alive};
    // alive is tested first, because m_queue goes away with the controller.
    while (alive && !m_queue.empty()) {
        MaterialJob job = m_queue.front();
        m_queue.pop_front();
        QCoro::Task<void> run = runJob(job, alive);
        co_await std::move(run);
    }
}

QCoro::Task<void> MeetingMaterialsController::runJob(MaterialJob job, platform::AliveToken alive)
{
    try {
        QCoro::Task<core::MaterialInfo> probe = m_port->materialInfo(job.path);
        const core::MaterialInfo info = co_await std::move(probe);
        QCoro::Task<core::MaterialInsertResult> insert = m_port->insertPreMeetingMaterials(
            job.meetingId,
            {core::PreMeetingMaterialInput{info.materialKey, job.name, info.fileType, info.text}});
        const core::MaterialInsertResult result = co_await std::move(insert);
        // The port can report a file as not stored without throwing; raising here sends it down
        // the same path as other failures.
        if (result.failedCount > 0) {
            throw MaterialSaveFailedException();
        }
        *job.alreadyStored = result.skippedCount > 0;
        // The material is stored, so a waiter gets success, but the list can no longer be touched.
        if (!alive) {
            job.done.complete();
            co_return;
        }
        bool listed = true;
        // With no meeting bound, binding to the job's meeting loads the list too. A failed load
        // there shows as loadFailed, so listed stays true.
        if (!m_meetingId) {
            QCoro::Task<void> bind = bindMeeting(job.meetingId);
            co_await std::move(bind);
        } else {
            QCoro::Task<bool> reload = reloadMaterials(job.meetingId);
            listed = co_await std::move(reload);
        }
        if (alive) {
            // The reload kept the converting row next to the new stored record, so it is removed
            // as the duplicate.
            if (listed) {
                removeEntry(job.id);
            } else if (findEntry(job.id)) {
                // Stored, but the list could not be read again: a ready row without its stored id
                // (so no delete) until a later reload lists it.
                upsertEntry({job.id, job.meetingId, job.name, info.fileType, MaterialEntryStatus::ready,
                             std::nullopt, std::nullopt, false, std::nullopt});
            }
        }
        // Deleted only after success: a failed job keeps its file, since retryJob needs it.
        if (job.deleteAfter) {
            shared::deleteTempFileQuietly(job.path);
        }
        job.done.complete();
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        const std::exception_ptr failure = std::current_exception();
        const QString message = jobFailureMessage(failure, job.path);
        core::logWarn(
            kTag, QStringLiteral("材料作业失败（%1）: %2").arg(job.name, QString::fromUtf8(error.what())));
        // Only a row still listed is marked. upsertEntry would append a missing one, for instance
        // when a switch to another meeting and back had dropped it.
        if (alive && findEntry(job.id)) {
            upsertEntry({job.id, job.meetingId, job.name, std::nullopt, MaterialEntryStatus::failed,
                         std::nullopt, job.path, job.deleteAfter, message});
        }
        job.done.fail(failure);
    }
}

// Keeps the row with its id and position but queues a new job, because the completion of the old
// one already ended in failure.
void MeetingMaterialsController::retryJob(const QString& entryId)
{
    const std::optional<MaterialEntry> entry = findEntry(entryId);
    if (!entry || entry->status != MaterialEntryStatus::failed || !entry->path) {
        return;
    }
    MaterialEntry again = *entry;
    again.status = MaterialEntryStatus::converting;
    again.error.reset();
    upsertEntry(again);
    m_queue.push_back(MaterialJob{again.id, again.meetingId, again.name, *again.path, again.deleteAfter, {}});
    QCoro::Task<void> drain = drainQueue(aliveToken());
    platform::detach(QStringLiteral("meeting_materials.drain"), std::move(drain));
}

// Leaves a converting row alone, since its job still needs the file.
void MeetingMaterialsController::dismissFailed(const QString& entryId)
{
    const std::optional<MaterialEntry> entry = findEntry(entryId);
    if (!entry || entry->status != MaterialEntryStatus::failed) {
        return;
    }
    if (entry->deleteAfter && entry->path) {
        shared::deleteTempFileQuietly(*entry->path);
    }
    removeEntry(entryId);
}

// An error from the port reaches the caller before the reload starts. A false from the reload is
// not passed on; the row then stays listed.
QCoro::Task<void> MeetingMaterialsController::deleteStoredMaterial(QString meetingId, QString materialId)
{
    QCoro::Task<void> call = m_port->deleteMaterial(materialId);
    co_await std::move(call);
    QCoro::Task<bool> reload = reloadMaterials(meetingId);
    co_await std::move(reload);
}

// Waits until the screenshot is stored, not merely queued. Reader errors are turned into
// ClipboardImageException, while the job's own error comes through unchanged.
QCoro::Task<PasteResult> MeetingMaterialsController::pasteFromClipboard(QString meetingId)
{
    const platform::AliveToken alive = aliveToken();
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> read = m_clipboardReader();
        bytes = co_await std::move(read);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        throw core::ClipboardImageException(QStringLiteral("读取剪贴板失败，请重试"),
                                            QString::fromUtf8(error.what()));
    }
    // Both nullopt and an empty array count as no image. The alive test also guards the members
    // used below.
    if (!alive || !bytes || bytes->isEmpty()) {
        co_return PasteResult::noImage;
    }
    const shared::SavedPaste saved = shared::saveClipboardImage(*bytes, m_tempDir);
    MaterialJob job = enqueueJob(saved.displayName, saved.path, meetingId, true);
    // This copy shares its completion and its flag with the queued job, so neither line needs the
    // controller after the wait.
    co_await job.done.wait();
    co_return *job.alreadyStored ? PasteResult::alreadyStored : PasteResult::added;
}

std::unique_ptr<MeetingMaterialsController> createMeetingMaterialsController(platform::Ref ref)
{
    return std::make_unique<MeetingMaterialsController>(ref.read(core::apiPortProvider),
                                                        ref.read(shared::clipboardImageReaderProvider),
                                                        ref.read(shared::tempDirPathProvider));
}

} // namespace norvale::capture
