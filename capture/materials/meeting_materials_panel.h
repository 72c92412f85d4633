#pragma once

// The live page's side column: the meeting's materials (stored, converting, failed) with pick, drop
// and paste, and the split that shares the column with the speakers above.
//
//     auto* side = new MeetingSidePanel(meetingId, speakersPanel, [page] { page->pasteScreenshot(true); });

#include "core/records/native_enums.h"
#include "kit/app_icons.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace norvale::capture {

struct MeetingMaterialsState;

// The icon of a material's row by its file type (none: a job whose type is not known yet).
kit::AppIcon materialTypeIcon(std::optional<core::FileType> type);

// The materials' height in a side column `fullHeight` high at share `split`: at least 140, at most
// the full height less 120 (but never under 140).
int materialsHeightFor(double split, int fullHeight);
// The share after the handle was dragged by `dy` (down gives the materials less room): 0.2 to 0.7.
double draggedSplit(double split, double dy, int fullHeight);

class MeetingMaterialsPanel : public QWidget {
    Q_OBJECT
public:
    MeetingMaterialsPanel(QString meetingId, std::function<void()> onPaste, QWidget* parent = nullptr);

    bool isDragging() const { return m_dragging; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(const MeetingMaterialsState& state);
    void pick();
    void setDragging(bool dragging);

    QString m_meetingId;
    std::function<void()> m_onPaste;
    bool m_dragging = false;
    QWidget* m_body = nullptr;
    QWidget* m_dropZone = nullptr;
    platform::Subscription m_watch;
};

// Speakers on top, then the materials: under a divider while there are none, else under a handle
// that moves the split.
class MeetingSidePanel : public QWidget {
    Q_OBJECT
public:
    MeetingSidePanel(QString meetingId, QWidget* speakers, std::function<void()> onPaste,
                     QWidget* parent = nullptr);

    double split() const { return m_split; }
    MeetingMaterialsPanel* materials() const { return m_materials; }
    // Moves the split as a drag of the handle by `dy` pixels does.
    void dragHandle(double dy);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    double m_split = 0.4;
    bool m_hasEntries = false;
    QWidget* m_divider;
    QWidget* m_handle;
    MeetingMaterialsPanel* m_materials;
    int m_dragStartY = 0;
    platform::Subscription m_watch;
};

// The live page's Ctrl+V (without the hint) and the panel's paste button (with it): adds the
// clipboard's screenshot to meeting `meetingId` and tells the outcome on `page`'s snack bars.
QCoro::Task<void> pasteScreenshotIntoMeeting(QPointer<QWidget> page, QString meetingId, bool showEmptyHint);

} // namespace norvale::capture
