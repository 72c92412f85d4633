#pragma once

#include "core/records/account_records.h"
#include "kit/widgets/pressable.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QVariantAnimation;

namespace norvale::settings {

// One recording (key recording-<meetingId>): badge, title (two lines at most), size and time, and
// the export and delete buttons. A tap elsewhere exports. Dragging it from the end towards the start
// reveals a red background with a bin; a drag past 40 % of the width completes the swipe, which
// snaps the row back and runs the delete flow (the list changes only by a reload).
class RecordingRow : public kit::Pressable {
    Q_OBJECT
public:
    RecordingRow(const core::RecordingFile& recording, const QString& title, std::function<void()> onExport,
                 std::function<void()> onDelete, QWidget* parent = nullptr);

    // How far the content is moved towards the start, in pixels.
    int swipeOffset() const { return m_offset; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOffset(int offset);
    void snapBack();

    QWidget* m_content;
    std::function<void()> m_onExport;
    std::function<void()> m_onDelete;
    QVariantAnimation* m_snap;
    int m_offset = 0;
    // A left press on the row that may still become a swipe.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
};

} // namespace norvale::settings
