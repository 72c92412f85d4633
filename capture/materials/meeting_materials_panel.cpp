/*
 * Shows the materials of one meeting and passes files, screenshots and row actions to the shared
 * controller. The panel watches the controller's state and rebuilds its body in show on each
 * change, so an action on a button shows its effect through that watch and not directly. The side
 * panel stacks the speakers above the materials and, once the meeting has entries, lets the user
 * drag the split between them. Coroutines started here hold a QPointer to their widget and test it
 * before showing a message, since the widget can close while they wait.
 */
#include "capture/materials/meeting_materials_panel.h"

#include "capture/materials/meeting_materials_controller.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/clear_layout.h"
#include "kit/widgets/pressable.h"
#include "platform/async/detach.h"
#include "platform/desktop/clipboard_image_reader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::capture {

namespace {

// Looked up at each call, so the code here keeps no reference to the controller across a wait.
MeetingMaterialsController& materials()
{
    return platform::providers().notifier(meetingMaterialsProvider);
}

// The button shows only an icon, so the tooltip also serves as its accessible name. key becomes
// the object name.
QToolButton* smallButton(kit::AppIcon icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(kit::appIcon(icon, kit::appColorsOf(parent).secondaryText, 16));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The icon of a material's row by its file type; jobs without one show a generic file.
kit::AppIcon materialTypeIcon(std::optional<core::FileType> type)
{
    if (!type) {
        return kit::AppIcon::file;
    }
    switch (*type) {
    case core::FileType::image:
        return kit::AppIcon::image;
    case core::FileType::pdf:
        return kit::AppIcon::pdf;
    case core::FileType::docx:
    case core::FileType::doc:
        return kit::AppIcon::document;
    case core::FileType::xlsx:
    case core::FileType::xls:
        return kit::AppIcon::grid;
    case core::FileType::pptx:
    case core::FileType::ppt:
        return kit::AppIcon::slideshow;
    case core::FileType::md:
    case core::FileType::txt:
        return kit::AppIcon::textSnippet;
    }
    // Covers a value without a case above, so an unlisted type still gets an icon.
    return kit::AppIcon::file;
}

namespace {

// A tappable area.
class Tile : public kit::Pressable {
public:
    // With an empty onTap no handler is connected, which avoids calling an empty function on a
    // click.
    Tile(std::function<void()> onTap, QWidget* parent) : kit::Pressable(parent)
    {
        if (onTap) {
            QObject::connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }
    }
    // Read only while painting. show makes a new tile whenever dragging changes, so setting this
    // needs no request to repaint.
    bool highlighted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = highlighted ? 1.5 : 1.0;
        painter.setPen(
            QPen(highlighted ? theme.scheme.primary : theme.scheme.outlineVariant, width, Qt::DashLine));
        painter.setBrush(highlighted ? kit::withOpacity(theme.scheme.primary, 0.06)
                                     : QColor(Qt::transparent));
        // The outline is centred on the rectangle's edge, so the rectangle is pulled in by the pen
        // width. At width 1.5 the stroke reaches 0.75 outside the rectangle and still has 0.75 to
        // spare before the widget's edge cuts it off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width, width, -width, -width), 10, 10);
    }
};

// Runs detached, so it reports failures itself and only while the panel exists. Success needs no
// message, because the controller's reload takes the row out of the list.
QCoro::Task<void> deleteStored(QPointer<QWidget> panel, QString meetingId, QString materialId)
{
    try {
        QCoro::Task<void> call = materials().deleteStoredMaterial(meetingId, materialId);
        co_await std::move(call);
    } catch (const core::ApiError& error) {
        if (panel) {
            kit::showAppError(panel, core::errorMessageFor(core::QsException::fromApiError(error)));
        }
    } catch (const std::logic_error&) {
        // logic_error derives from std::exception, so this handler has to come before the next one
        // for programming errors to travel on instead of turning into a user message.
        throw;
    } catch (const std::exception&) {
        if (panel) {
            kit::showAppError(panel, QStringLiteral("材料删除失败，请重试"));
        }
    }
}

// Picks files and queues them for the meeting that was shown when the dialog opened. The id is
// held by value, so it stays valid if the panel closes first.
QCoro::Task<void> pickInto(QPointer<QWidget> panel, QString meetingId)
{
    const shared::MaterialFilePicker picker = platform::providers().read(shared::materialFilePickerProvider);
    QStringList paths;
    try {
        QCoro::Task<QStringList> chosen = picker();
        paths = co_await std::move(chosen);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("meeting_material_panel"),
                       QStringLiteral("meeting_material_panel picker failed: ") +
                           QString::fromUtf8(error.what()));
        if (panel) {
            kit::showAppError(panel, QStringLiteral("材料选择失败，请重试"));
        }
        co_return;
    }
    // An empty list means the dialog was cancelled, which is no error. There is no test of panel
    // here: files chosen after it closed are still queued.
    if (!paths.isEmpty()) {
        materials().enqueueFiles(meetingId, paths);
    }
}

} // namespace

// Turns the split, the materials' share of the height, into pixels. At least 140 go to the
// materials and, where there is room, 120 stay for the part above: a split of 0.7 at height 300
// asks for 210 but gets 180. At height 200 the upper limit would be 80, below the lower one, which
// std::clamp does not allow; it is raised to 140, and the result is 140.
int materialsHeightFor(double split, int fullHeight)
{
    const double upper = std::max(fullHeight - 120, 140);
    return static_cast<int>(std::clamp(split * fullHeight, 140.0, upper));
}

// The materials lie below the handle, so dragging down makes them smaller: from 0.4, a move of 60
// in a height of 600 gives 0.3. The result stays between 0.2 and 0.7. A height of zero, before the
// first layout, returns the split unchanged and avoids a division by zero.
double draggedSplit(double split, double dy, int fullHeight)
{
    if (fullHeight <= 0) {
        return split;
    }
    return std::clamp(split - dy / fullHeight, 0.2, 0.7);
}

MeetingMaterialsPanel::MeetingMaterialsPanel(QString meetingId, std::function<void()> onPaste,
                                             QWidget* parent)
    : QWidget(parent), m_meetingId(std::move(meetingId)), m_onPaste(std::move(onPaste))
{
    setObjectName(QStringLiteral("meeting-material-panel"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // show clears only the layout of this inner widget, so the margins and the column of the panel
    // itself are set up once.
    m_body = new QWidget(this);
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);
    m_watch = platform::providers().watch(meetingMaterialsProvider,
                                          [this](const MeetingMaterialsState& state) { show(state); });
    // Draws the present state at once, without waiting for the next change.
    show(materials().state());
    // Left to the event loop, because binding can change the watched state and should not do so
    // while the panel is still being built. With this as the context, the call is dropped if the
    // panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<void> bind = materials().bindMeeting(m_meetingId);
        platform::detach(QStringLiteral("meeting_material_panel.bind"), std::move(bind));
    });
}

// The coroutine gets a guarded pointer and a copy of the id instead of this, so it can outlast the
// panel.
void MeetingMaterialsPanel::pick()
{
    QCoro::Task<void> flow = pickInto(QPointer<QWidget>(this), m_meetingId);
    platform::detach(QStringLiteral("meeting_material_panel.pick"), std::move(flow));
}

// Redraws only on a real change, since a redraw builds the whole body anew.
void MeetingMaterialsPanel::setDragging(bool dragging)
{
    if (dragging != m_dragging) {
        m_dragging = dragging;
        show(materials().state());
    }
}

void MeetingMaterialsPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no drop for a drag that was not accepted on entry, so a drag without URLs, such as
    // plain text, ends here.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void MeetingMaterialsPanel::dragLeaveEvent(QDragLeaveEvent*)
{
    setDragging(false);
}

void MeetingMaterialsPanel::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
    setDragging(false);
    const QStringList paths = platform::droppedLocalFiles(event->mimeData());
    // The drag was accepted for URLs of all kinds, so there may be no local file among them.
    if (!paths.isEmpty()) {
        materials().enqueueFiles(m_meetingId, paths);
    }
}

void MeetingMaterialsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The zone exists only while show has drawn the empty list. Its height follows the width
    // within limits: 300 wide gives 185, 180 wide would give 111 and is raised to 120, and 400
    // wide would give 247 and is cut to 220.
    if (m_dropZone) {
        m_dropZone->setFixedHeight(std::clamp(static_cast<int>(width() / 1.618), 120, 220));
    }
}

// Builds the header and the caption, then one of three bodies: the retry tile, the drop zone, or
// the list with the upload button. The retry tile needs an empty list, so a failed load does not
// hide rows that are already there.
void MeetingMaterialsPanel::show(const MeetingMaterialsState& state)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    kit::clearLayout(column);
    // The old zone goes with the cleared layout. Null keeps resizeEvent away from it until a new
    // one is made.
    m_dropZone = nullptr;
    QList<MaterialEntry> entries;
    // Right after a change of meeting the state still holds the rows of the meeting before, until
    // the new list has been read, so only rows of this panel's meeting are taken.
    for (const MaterialEntry& entry : state.entries) {
        if (entry.meetingId == m_meetingId) {
            entries.append(entry);
        }
    }

    auto* header = new QWidget(m_body);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* title = kit::createPlainLabel(QStringLiteral("会议材料"), theme.font(16, QFont::DemiBold),
                                          colors.primaryText, header);
    title->setObjectName(QStringLiteral("meeting-material-title"));
    line->addWidget(title, 0, Qt::AlignVCenter);
    // Converting and failed rows do not count: three ready and one failed show 3. With nothing
    // ready there is no badge at all.
    const auto ready = std::count_if(entries.begin(), entries.end(), [](const MaterialEntry& e) {
        return e.status == MaterialEntryStatus::ready;
    });
    if (ready > 0) {
        QLabel* count = kit::createPlainLabel(QString::number(ready), theme.font(12, QFont::DemiBold),
                                              theme.scheme.primary, header);
        count->setObjectName(QStringLiteral("meeting-material-count"));
        // A capsule one line high: the row is as high as its button, the count is not.
        constexpr int kCountHeight = 18;
        count->setAlignment(Qt::AlignCenter);
        count->setFixedHeight(kCountHeight);
        // A minimum width equal to the height keeps a single digit from making the badge narrower
        // than it is high; the radius of 9, half the height, rounds its ends fully.
        count->setMinimumWidth(kCountHeight);
        count->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: 0 6px;")
                                 .arg(kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.1)))
                                 .arg(kCountHeight / 2));
        line->addWidget(count, 0, Qt::AlignVCenter);
    }
    // busy covers the controller's whole queue, so the ring also turns while a job of another
    // meeting is running.
    if (state.busy) {
        auto* ring = new kit::BusyIndicator(12, header);
        ring->setObjectName(QStringLiteral("meeting-material-converting"));
        line->addWidget(ring);
    }
    line->addStretch(1);
    QPushButton* paste = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("粘贴截图"), header);
    paste->setObjectName(QStringLiteral("meeting-material-paste"));
    // The callback is optional; without one the button does nothing.
    connect(paste, &QPushButton::clicked, this, [this] {
        if (m_onPaste) {
            m_onPaste();
        }
    });
    line->addWidget(paste);
    column->addWidget(header);

    // Its colour is the only sign of a drag while rows are listed, because the highlighted zone is
    // drawn for an empty list only.
    QLabel* caption = kit::createPlainLabel(
        QStringLiteral("材料会作为会议背景，帮助 AI 理解会议内容、提升纪要质量"), theme.font(12),
        m_dragging ? theme.scheme.primary : colors.secondaryText, m_body);
    caption->setWordWrap(true);
    column->addWidget(caption);

    if (entries.isEmpty() && state.loadFailed) {
        auto* tile = new Tile(
            [this] {
                // Binding the same meeting again works here, because a failed load has cleared the
                // controller's bound id; otherwise the call would return at once.
                QCoro::Task<void> bind = materials().bindMeeting(m_meetingId);
                platform::detach(QStringLiteral("meeting_material_panel.bind"), std::move(bind));
            },
            m_body);
        tile->setObjectName(QStringLiteral("meeting-material-loadfailed-retry"));
        tile->setLabel(QStringLiteral("材料列表读取失败，点击重试"));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 12, 12, 12);
        row->addWidget(new kit::AppIconView(kit::AppIcon::refresh, 16, theme.scheme.error, tile));
        row->addWidget(kit::createPlainLabel(QStringLiteral("材料列表读取失败，点击重试"), theme.font(13),
                                             theme.scheme.error, tile));
        column->addWidget(tile);
        return;
    }
    // Also reached before the first load has finished, when no entries are known yet and nothing
    // has failed.
    if (entries.isEmpty()) {
        auto* zone = new Tile([this] { pick(); }, m_body);
        zone->highlighted = m_dragging;
        zone->setObjectName(QStringLiteral("meeting-material-dropzone"));
        zone->setLabel(QStringLiteral("拖拽文件到这里，或 Ctrl+V 粘贴截图"));
        auto* inner = new QVBoxLayout(zone);
        inner->addStretch(1);
        inner->addWidget(new kit::AppIconView(kit::AppIcon::paste, 28, colors.secondaryText, zone), 0,
                         Qt::AlignHCenter);
        QLabel* first = kit::createPlainLabel(QStringLiteral("拖拽文件到这里，或 Ctrl+V 粘贴截图"),
                                              theme.font(13), colors.primaryText, zone);
        first->setAlignment(Qt::AlignHCenter);
        QLabel* second = kit::createPlainLabel(QStringLiteral("支持 PDF / Word / Excel / 图片等格式"),
                                               theme.font(12), colors.secondaryText, zone);
        second->setAlignment(Qt::AlignHCenter);
        inner->addWidget(first);
        inner->addWidget(second);
        inner->addStretch(1);
        m_dropZone = zone;
        // A redraw makes a new zone without resizing the panel, so the height is worked out here
        // by the same rule as in resizeEvent.
        zone->setFixedHeight(std::clamp(static_cast<int>(width() / 1.618), 120, 220));
        column->addWidget(zone);
        return;
    }

    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::applySlimScrollBar(scroll);
    scroll->setWidgetResizable(true);
    // Has no parent yet; setWidget below hands it to the scroll area, which then owns it.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const MaterialEntry& entry : entries) {
        const QString key = QStringLiteral("meeting-material-row-") + entry.id;
        auto* row = new QWidget(list);
        row->setObjectName(key);
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 6, 0, 6);
        cells->addWidget(
            new kit::AppIconView(materialTypeIcon(entry.fileType), 16, colors.secondaryText, row));
        QLabel* name = kit::createPlainLabel(entry.name, theme.font(13), colors.primaryText, row);
        // A failed row tells its reason here. The other rows give the full name, which the label
        // may cut short, because its ignored size hint lets a long name shrink to the free width
        // instead of widening the panel.
        name->setToolTip(entry.error.value_or(entry.name));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(name, 1);
        // Copied for the handlers below, which run after entries, the local list, is gone.
        const QString id = entry.id;
        switch (entry.status) {
        case MaterialEntryStatus::ready: {
            QToolButton* remove =
                smallButton(kit::AppIcon::trash, QStringLiteral("删除材料"), key + "-remove", row);
            // A ready row can lack a stored id when its list could not be read again after
            // storing. The button is then disabled, so the empty string from the next line is not
            // sent.
            remove->setEnabled(entry.materialId.has_value());
            const QString materialId = entry.materialId.value_or(QString());
            connect(remove, &QToolButton::clicked, this, [this, materialId] {
                QCoro::Task<void> flow = deleteStored(QPointer<QWidget>(this), m_meetingId, materialId);
                platform::detach(QStringLiteral("meeting_material_panel.delete"), std::move(flow));
            });
            cells->addWidget(remove);
            break;
        }
        // Retry queues the same file again under this row; dismiss removes the row along with its
        // temporary file, if it has one. The controller looks the row up by id and checks its
        // status, so a click on a row that has since changed does nothing.
        case MaterialEntryStatus::failed: {
            QPushButton* retry = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试"), row,
                                                      {.destructive = true, .minHeight = 24});
            retry->setObjectName(key + "-retry");
            connect(retry, &QPushButton::clicked, this, [id] { materials().retryJob(id); });
            cells->addWidget(retry);
            QToolButton* dismiss =
                smallButton(kit::AppIcon::close, QStringLiteral("移除（不重试）"), key + "-dismiss", row);
            connect(dismiss, &QToolButton::clicked, this, [id] { materials().dismissFailed(id); });
            cells->addWidget(dismiss);
            break;
        }
        case MaterialEntryStatus::converting: {
            auto* converting = new kit::BusyIndicator(12, row);
            converting->setObjectName(QStringLiteral("meeting-material-status-converting"));
            converting->setToolTip(QStringLiteral("大文件可能需要几分钟"));
            cells->addWidget(converting);
            QLabel* label =
                kit::createPlainLabel(QStringLiteral("转换中"), theme.font(12), colors.secondaryText, row);
            label->setToolTip(QStringLiteral("大文件可能需要几分钟"));
            cells->addWidget(label);
            break;
        }
        }
        rows->addWidget(row);
    }
    // The list is stretched to fill the viewport, so this keeps a few rows together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    // The list takes the remaining height and scrolls within it, which keeps the upload button
    // below in view.
    column->addWidget(scroll, 1);
    QPushButton* upload =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("上传文件"), m_body);
    upload->setObjectName(QStringLiteral("meeting-material-pick"));
    connect(upload, &QPushButton::clicked, this, [this] { pick(); });
    column->addWidget(upload);
}

// speakers may be null; a stretch then fills its place and keeps the materials at the bottom. If
// given, it becomes a child of this panel and is destroyed with it.
MeetingSidePanel::MeetingSidePanel(QString meetingId, QWidget* speakers, std::function<void()> onPaste,
                                   QWidget* parent)
    : QWidget(parent)
{
    if (speakers) {
        speakers->setParent(this);
    }
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(kit::cssColor(kit::appColorsOf(parent).subtleDivider)));
    m_handle = new QWidget(this);
    m_handle->setObjectName(QStringLiteral("meeting-side-split-handle"));
    m_handle->setFixedHeight(12);
    m_handle->setCursor(Qt::SizeVerCursor);
    // The handle is a plain widget, so eventFilter does both its painting and its dragging.
    m_handle->installEventFilter(this);
    m_materials = new MeetingMaterialsPanel(QStringLiteral("%1").arg(meetingId), std::move(onPaste), this);
    // Replaces the object name that the panel gave itself in its constructor, so that the name
    // carries the meeting id.
    m_materials->setObjectName(QStringLiteral("meeting-material-") + meetingId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (speakers) {
        column->addWidget(speakers, 1);
    } else {
        column->addStretch(1);
    }
    column->addWidget(m_divider);
    column->addWidget(m_handle);
    column->addWidget(m_materials);
    // Acts only when the meeting gets its first entry or loses its last one. Other changes, such
    // as a job going from converting to ready, leave the layout alone.
    m_watch = platform::providers().watch(
        meetingMaterialsProvider, [this, meetingId](const MeetingMaterialsState& state) {
            const bool has = std::any_of(state.entries.begin(), state.entries.end(),
                                         [&](const MaterialEntry& e) { return e.meetingId == meetingId; });
            if (has != m_hasEntries) {
                m_hasEntries = has;
                relayout();
            }
        });
    // Sets the first visibility and heights without waiting for a state change.
    relayout();
}

// With entries the handle is shown and the materials get a height from the split; without them a
// thin divider takes the handle's place and there is nothing to drag.
void MeetingSidePanel::relayout()
{
    m_divider->setVisible(!m_hasEntries);
    m_handle->setVisible(m_hasEntries);
    if (m_hasEntries) {
        m_materials->setFixedHeight(materialsHeightFor(m_split, height()));
    } else {
        // setFixedHeight sets both the minimum and the maximum, so both must be undone before the
        // panel can find its own height again.
        m_materials->setMinimumHeight(0);
        m_materials->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Keeps the split as a share and not in pixels, so the proportion survives a later change of the
// window's height.
void MeetingSidePanel::dragHandle(double dy)
{
    m_split = draggedSplit(m_split, dy, height());
    relayout();
}

void MeetingSidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The materials have a fixed pixel height worked out from this panel's height, so the layout
    // alone would not adapt it.
    relayout();
}

// Handles painting, press and move for the handle and returns true for them, which keeps the
// handle's own processing from running. Other events and other objects go to the base class.
bool MeetingSidePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle) {
        if (event->type() == QEvent::Paint) {
            // The grip: a 36 by 3 bar in the middle of the handle.
            QPainter painter(m_handle);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kit::appColorsOf(m_handle).border);
            // In a handle 300 wide and 12 high the bar starts at 132 across and 4.5 down.
            painter.drawRoundedRect(
                QRectF((m_handle->width() - 36) / 2.0, (m_handle->height() - 3) / 2.0, 36, 3), 1.5, 1.5);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates are used because the handle itself moves with the split; a
            // position relative to it would shift during the drag.
            m_dragStartY = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
            return true;
        }
        // Without mouse tracking, which is off by default, Qt sends moves only while a button is
        // held, so a press has set the start before.
        if (event->type() == QEvent::MouseMove) {
            const int y = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
            dragHandle(y - m_dragStartY);
            // Moves the start along, so dragHandle gets the step since the last event: from 500 to
            // 490 to 485 gives -10 and then -5. With a fixed start the second step would be -15
            // and count the first one twice.
            m_dragStartY = y;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Pastes a clipboard image into the meeting and reports the outcome on page. The wait covers
// conversion and storing, so the message comes only when the job has ended. Without showEmptyHint
// a clipboard that holds no image passes silently.
QCoro::Task<void> pasteScreenshotIntoMeeting(QPointer<QWidget> page, QString meetingId, bool showEmptyHint)
{
    const QString tag = QStringLiteral("meeting_page");
    try {
        QCoro::Task<PasteResult> paste = materials().pasteFromClipboard(meetingId);
        const PasteResult result = co_await std::move(paste);
        // Only the message is dropped when the page has closed; the screenshot has been dealt with
        // by then.
        if (!page) {
            co_return;
        }
        if (result == PasteResult::added) {
            kit::showAppSuccess(page, QStringLiteral("截图已添加到材料"));
        } else if (result == PasteResult::alreadyStored) {
            kit::showAppSnackBar(page, QStringLiteral("该截图已在材料中，未重复添加"));
        } else if (showEmptyHint) {
            kit::showAppSnackBar(page, QStringLiteral("剪贴板中没有图片"));
        }
    } catch (const core::ClipboardImageException& error) {
        core::logWarn(tag, QStringLiteral("粘贴截图失败: ") + QString::fromUtf8(error.what()));
        if (page) {
            kit::showAppError(page, error.message());
        }
    } catch (const core::ApiError& error) {
        if (page) {
            kit::showAppError(page, core::errorMessageFor(core::QsException::fromApiError(error)));
        }
    } catch (const std::logic_error&) {
        // Comes before the general handler so that programming errors are not shown as a failed
        // paste.
        throw;
    } catch (const std::exception& error) {
        // Also reached when the core stored nothing, by MaterialSaveFailedException. The page gets
        // a general text; the more exact one is on the failed row in the panel, if that row is
        // still listed.
        core::logWarn(tag, QStringLiteral("粘贴截图失败: ") + QString::fromUtf8(error.what()),
                      QString::fromUtf8(error.what()));
        if (page) {
            kit::showAppError(page, QStringLiteral("截图添加失败，请重试"));
        }
    }
}

} // namespace norvale::capture
