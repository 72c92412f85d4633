#pragma once

#include "core/records/meeting_records.h"
#include "platform/async/stream.h"

#include <QFrame>

class QLabel;

namespace norvale::review {

// The hint box of network gaps: one row per counted gap among the transcript's segments, or the
// banner above the minutes with the total of all counted gaps (larger icon, wider margin). No
// actions. Its advice follows the local recording backup setting whenever that changes.
class NetworkGapRow : public QFrame {
    Q_OBJECT
public:
    enum class Variant { row, banner };

    // The row of one gap (key `network-gap-row`).
    explicit NetworkGapRow(const core::NetworkGap& gap, QWidget* parent = nullptr);
    // The banner of `totalSeconds` (key `network-gap-banner`).
    static NetworkGapRow* banner(qint64 totalSeconds, QWidget* parent = nullptr);

    QString hintText() const;

private:
    NetworkGapRow(qint64 seconds, Variant variant, QWidget* parent);
    void rebuildText(bool recordingEnabled);

    qint64 m_seconds = 0;
    QLabel* m_text = nullptr;
    platform::Subscription m_settings;
};

} // namespace norvale::review
