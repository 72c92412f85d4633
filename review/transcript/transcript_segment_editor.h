#pragma once

// The editor row of a segment being corrected: its time, speaker dot and name, a text field that
// grows with its text (Enter starts a new line) and the cancel and save buttons. It sits in the
// segment's row of the transcript list.

#include "core/records/meeting_records.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QToolButton;

namespace norvale::review {

class TranscriptSegmentEditor final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> cancel; // the cancel button and Escape
        std::function<void()> save;
        std::function<void()> heightChanged;
    };

    TranscriptSegmentEditor(const core::SegmentRecord& segment, const QString& speakerName, Hooks hooks,
                            QWidget* parent = nullptr);

    const QString& segmentId() const { return m_segmentId; }
    QString text() const;
    QPlainTextEdit* field() const { return m_field; }
    // While the open correction is saved on the way to another segment, both buttons are off and
    // Escape does nothing.
    void setSwitching(bool switching);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QString m_segmentId;
    Hooks m_hooks;
    QPlainTextEdit* m_field = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_save = nullptr;
    bool m_switching = false;
    int m_fieldHeight = 0;
};

} // namespace norvale::review
