#pragma once

// The undo history of transcript edits: every replace-all and every single-segment correction that
// changed something is remembered with the old texts, at most 20, oldest first. User-scoped.
//
// Each edit names its meeting. An edit whose answer arrives after the history was cleared, or once
// another meeting is on screen, is not remembered; undo sends only entries of the meeting it is
// asked for, since segment ids can repeat between meetings. A failed undo puts its entry back.

#include "core/api/api_port.h"
#include "core/api/api_providers.h"
#include "core/records/review_records.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::review {

struct TranscriptEdit {
    QList<core::SegmentTextChange> changes;
    QString label; // "编辑 1 段", "替换 a→b（3 处）"
    QString meetingId;
    // Told apart by identity: a number no other edit of this history has.
    quint64 id = 0;

    bool operator==(const TranscriptEdit&) const = default;
};

struct TranscriptEditHistory {
    static constexpr int kMaxEntries = 20;
    QList<TranscriptEdit> entries; // oldest first

    bool operator==(const TranscriptEditHistory&) const = default;
};

// What a replace-all answered, with the history entry it added (none for a count of 0, or when
// the answer came too late to be remembered).
struct ReplaceAllOutcome {
    core::ReplaceAllResult result;
    std::optional<quint64> editId;
};

class TranscriptEditNotifier final : public platform::StateNotifier<TranscriptEditHistory> {
public:
    TranscriptEditNotifier(std::shared_ptr<core::ApiPort> apiPort, platform::ProviderContainer* container);

    // Replaces every occurrence of `find` in the meeting's segments. A failure of the core's call
    // goes to the caller.
    QCoro::Task<ReplaceAllOutcome> replaceAll(QString find, QString meetingId, QString replacement);
    // Stores a corrected segment text; the count the core answered (0: no such segment).
    QCoro::Task<quint32> updateSegment(QString meetingId, QString newText, QString oldText,
                                       QString segmentId);
    // Takes back the newest edit of the meeting: its label, or none when there is nothing to undo.
    QCoro::Task<std::optional<QString>> undo(QString meetingId);
    // Remembers an edit (its id is given here); the oldest goes when there are more than 20.
    quint64 push(TranscriptEdit edit);
    void clear();

    // The newest entry of `meetingId`, if any.
    const TranscriptEdit* newestOf(const QString& meetingId) const;

private:
    // Whether an answer to a call begun at `epoch` for `meetingId` may still be remembered.
    bool stillConcerns(quint64 epoch, const QString& meetingId) const;
    QCoro::Task<> refreshAfterEdit(QString meetingId);

    std::shared_ptr<core::ApiPort> m_apiPort;
    platform::ProviderContainer* m_container;
    quint64 m_nextId = 1;
    quint64 m_epoch = 0; // advanced by clear
};

inline const platform::NotifierProvider<TranscriptEditNotifier> transcriptEditProvider{
    QStringLiteral("transcriptEditProvider"),
    [](platform::Ref ref) {
        return std::make_unique<TranscriptEditNotifier>(ref.read(core::apiPortProvider), &ref.container());
    },
    platform::ProviderScope::user};

} // namespace norvale::review
