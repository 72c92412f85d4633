#pragma once

#include "core/records/account_records.h"
#include "kit/widgets/async_value_view.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::settings {

struct RecordingsState {
    QList<core::RecordingFile> recordings;
    QHash<QString, QString> titles;
    bool loading = true;
    std::optional<QString> error;

    bool operator==(const RecordingsState&) const = default;
};

// /settings/recordings (key page-recording-management): the recordings the native core keeps on
// this computer, each exported as a WAV file or deleted, and the deletion of all older than 7, 30
// or 90 days. Loads when opened, after "重试", a pull and every deletion; results arriving after it
// closed are dropped. Log tag recording_mgmt.
class RecordingsPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordingsPage(QWidget* parent = nullptr);

    const RecordingsState& state() const { return m_state; }

    static QCoro::Task<void> load(QPointer<RecordingsPage> page);
    static QCoro::Task<void> exportOne(QPointer<RecordingsPage> page, core::RecordingFile recording);
    static QCoro::Task<void> deleteOne(QPointer<RecordingsPage> page, core::RecordingFile recording);
    static QCoro::Task<void> deleteOlderThan(QPointer<RecordingsPage> page, int days);

private:
    void setState(RecordingsState next);
    void render();
    QWidget* buildErrorView(const QString& message, QWidget* parent);
    QWidget* buildList(QWidget* parent);
    void fillList(QWidget* listed, const RecordingsState& state);

    RecordingsState m_state;
    kit::AsyncValueView<RecordingsState>* m_body = nullptr;
};

} // namespace norvale::settings
