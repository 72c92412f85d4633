/*
 * Shows the stored recordings and runs their export and deletion through the core's ApiPort. What
 * is on screen follows from one RecordingsState: load() changes it through setState(), and
 * render() turns it into a loading, error or data value for the AsyncValueView, which calls back
 * into buildList(), fillList() or one of the other builders. The actions are static coroutines
 * that hold the page by QPointer, because it can be destroyed while they wait; they test the
 * pointer again before they touch the page. A deletion never edits the list itself but starts
 * another load().
 */
#include "settings/recordings/recordings_page.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "core/utils/save_file_dialog.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/confirm_dialog.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "settings/recordings/recording_list_area.h"
#include "settings/recordings/recording_row.h"
#include "settings/recordings/recording_texts.h"
#include "settings/settings_app_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("recording_mgmt");
// 64 bits wide on purpose: 90 days are 7,776,000,000 ms, more than an int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Asks the provider on each call, so the page keeps no port of its own between two actions.
std::shared_ptr<core::ApiPort> apiPort()
{
    return platform::providers().read(core::apiPortProvider);
}

// Only meaningful inside a catch block, since std::current_exception() is null when no exception
// is being handled.
QString currentError()
{
    return platform::describeException(std::current_exception());
}

QString userMessage(const core::ApiError& error)
{
    return core::errorMessageFor(core::QsException::fromApiError(error));
}

// A line one pixel high whose left end is moved in by `inset`. The holder carries that margin, so
// the caller can add the divider to a column like any other widget.
QWidget* divider(QWidget* parent, int inset)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(inset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(kit::cssColor(kit::appColorsOf(parent).subtleDivider)));
    row->addWidget(line);
    return holder;
}

// The stretches above and below share the spare height equally, which keeps the icon and text in
// the vertical middle.
QWidget* buildEmptyView(QWidget* parent)
{
    const QColor secondary = kit::appColorsOf(parent).secondaryText;
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("recording-empty"));
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    column->addWidget(new kit::AppIconView(kit::AppIcon::audioFile, 64, secondary, body), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(kit::createPlainLabel(QStringLiteral("暂无录音文件"), kit::appThemeOf(parent).font(14),
                                            secondary, body),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

// A dialog with one filled button (keyed `buttonKey`) that closes it; completes when it is closed.
QCoro::Task<void> showNoticeDialog(QPointer<QWidget> context, QString title, QString text,
                                   QString buttonLabel, QString buttonKey)
{
    // The context is a QPointer because a coroutine's caller may hand over a widget that is
    // already gone; then no dialog appears and the task simply ends.
    if (!context) {
        co_return;
    }
    QLabel* content = kit::createDialogText(text, context);
    content->setObjectName(QStringLiteral("app-dialog-content"));
    auto* card = new kit::DialogCard(title, content, context);
    auto* overlay = new kit::ModalOverlay(context, card);
    const kit::OverlayAnswer<bool> closed(overlay, false);
    auto finish = [closed] { closed.finish(true); };
    QPushButton* button = kit::createAppButton(kit::AppButtonStyle::filled, buttonLabel, card);
    button->setObjectName(buttonKey);
    // Connected before open(), so the button already works when the dialog appears. The overlay is
    // the receiver, which ends the connection together with it.
    QObject::connect(button, &QPushButton::clicked, overlay, finish);
    card->addButton(button);
    overlay->open();
    // The answer's value is ignored: the caller only needs to know that the dialog is over.
    co_await closed.wait();
}

} // namespace

RecordingsPage::RecordingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-recording-management"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        createSettingsAppBar(QStringLiteral("录音管理"), QStringLiteral("recording-back"), this));
    // The view gets its work in two parts: `build` makes the frame without looking at the state,
    // and `fill` puts the rows of a given state into it. The error text is read from m_state, not
    // from the exception passed in, so m_state must be set before the view receives an error
    // value.
    m_body = new kit::AsyncValueView<RecordingsState>(
        {.build = [this](const RecordingsState&, QWidget* view) { return buildList(view); },
         .fill = [this](QWidget* listed, const RecordingsState& state) { fillList(listed, state); },
         .isEmpty = [](const RecordingsState& state) { return state.recordings.isEmpty(); }},
        {.logTag = kTag,
         .errorMessage = [this](const std::exception_ptr&) { return m_state.error.value_or(QString()); },
         .buildError = [this](const QString& message,
                              QWidget* view) { return buildErrorView(message, view); },
         .loadingKey = QStringLiteral("recording-loading"),
         .buildEmpty = &buildEmptyView},
        this);
    column->addWidget(m_body, 1);
    // Called directly, because setState() would not do it: the default state already has loading =
    // true, so the first setState() in load() finds no difference and returns early.
    render();
    platform::detach(kTag, load(QPointer<RecordingsPage>(this)));
}

// The only way the state changes after construction. Equal states are dropped, so the rows are not
// rebuilt for nothing; a reload of a shown list still renders twice, as it passes through loading
// = true.
void RecordingsPage::setState(RecordingsState next)
{
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    render();
}

// The order of the tests is the order of precedence: loading hides an error, and an error hides
// the recordings that the state may still hold from an earlier load.
void RecordingsPage::render()
{
    using Shown = platform::AsyncValue<RecordingsState>;
    if (m_state.loading) {
        m_body->setValue(Shown::loading());
    } else if (m_state.error) {
        // The view takes errors as exceptions, so the message is wrapped in one; the text on
        // screen comes from the errorMessage callback given in the constructor.
        m_body->setValue(
            Shown::error(std::make_exception_ptr(std::runtime_error(m_state.error->toStdString()))));
    } else {
        m_body->setValue(Shown::data(m_state));
    }
}

QWidget* RecordingsPage::buildErrorView(const QString& message, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("recording-error"));
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    QLabel* text = kit::createPlainLabel(message, theme.font(14), theme.scheme.onSurface, body);
    text->setObjectName(QStringLiteral("recording-error-text"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QPushButton* retry = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试"), body);
    retry->setObjectName(QStringLiteral("recording-retry"));
    // With the page as receiver, the connection ends when the page is destroyed. load() is
    // detached because a click handler cannot wait for it.
    connect(retry, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, load(QPointer<RecordingsPage>(this))); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

// Builds only what does not depend on the recordings: the batch bar, a divider and an empty scroll
// area. fillList() adds the rows later.
QWidget* RecordingsPage::buildList(QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("recording-listed"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The batch bar.
    auto* bar = new QWidget(body);
    bar->setObjectName(QStringLiteral("recording-batch-bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 8, 20, 8);
    barRow->setSpacing(6);
    barRow->addWidget(
        new kit::AppIconView(kit::AppIcon::autoDelete, 20, kit::appColorsOf(this).secondaryText, bar));
    barRow->addWidget(
        kit::createPlainLabel(QStringLiteral("删除"), theme.font(13), theme.scheme.onSurface, bar));
    // Each button captures its own `days` by value, as the loop variable is gone by the time of a
    // click. The number also goes into the object name, for example "recording-batch-30".
    for (const int days : {7, 30, 90}) {
        kit::AppButtonLook look;
        look.destructive = true;
        look.minHeight = 30;
        look.horizontalPadding = 8;
        QPushButton* button = kit::createAppButton(kit::AppButtonStyle::text,
                                                   QString::number(days) + QStringLiteral("天前"), bar, look);
        button->setObjectName(QStringLiteral("recording-batch-") + QString::number(days));
        connect(button, &QPushButton::clicked, this, [this, days] {
            platform::detach(kTag, deleteOlderThan(QPointer<RecordingsPage>(this), days));
        });
        barRow->addWidget(button);
    }
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addWidget(divider(body, 0));

    // The list.
    QScrollArea* area =
        createRecordingListArea([page = QPointer<RecordingsPage>(this)]() { return load(page); }, body);
    // fillList() finds the area by this name and uses the result without a null check, so both
    // places must change together. The callback given to the area returns the load() task instead
    // of detaching it, which lets the area follow the reload to its end.
    area->setObjectName(QStringLiteral("recording-list"));
    column->addWidget(area, 1);
    return body;
}

// Replaces the whole row widget on each call instead of comparing old and new rows, so no row
// keeps a title or recording of an earlier state.
void RecordingsPage::fillList(QWidget* listed, const RecordingsState& state)
{
    auto* area = listed->findChild<QScrollArea*>(QStringLiteral("recording-list"));
    // takeWidget() gives up the area's ownership, so the old rows would leak without the deletion
    // here. deleteLater() puts it off to the event loop, so a handler of an old row that is still
    // running can return first.
    if (QWidget* old = area->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* rows = new QWidget(area);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    bool first = true;
    for (const core::RecordingFile& recording : state.recordings) {
        // Dividers stand between rows only: three recordings get two, with none above the first or
        // below the last.
        if (!first) {
            rowsColumn->addWidget(divider(rows, 68));
        }
        first = false;
        // The callbacks hold the page weakly and the recording by copy, so they depend neither on
        // the page's life nor on the list in m_state, which the next load replaces.
        const QPointer<RecordingsPage> page(this);
        rowsColumn->addWidget(new RecordingRow(
            recording, recordingTitle(state.titles, recording.meetingId),
            [page, recording] { platform::detach(kTag, exportOne(page, recording)); },
            [page, recording] { platform::detach(kTag, deleteOne(page, recording)); }, rows));
    }
    // Takes the height that a short list leaves over, so the rows stay together at the top.
    rowsColumn->addStretch(1);
    // Comes last because QScrollArea expects the widget's layout to be in place when it is set.
    area->setWidget(rows);
}

// Fetches the recordings first and the meeting titles second. The first is essential and its
// failure ends in the error view; the second only improves the row titles, so its failure is
// logged and the list appears anyway. Both results wait in local variables until the single
// setState() at the end, so the page never shows new recordings with old titles.
QCoro::Task<void> RecordingsPage::load(QPointer<RecordingsPage> page)
{
    if (!page) {
        co_return;
    }
    {
        // Starts from a copy of the current state, so the previous recordings and titles stay in
        // it while loading; only the flag and the old error change.
        RecordingsState next = page->m_state;
        next.loading = true;
        next.error.reset();
        page->setState(std::move(next));
    }
    QList<core::RecordingFile> recordings;
    try {
        const auto port = apiPort();
        QCoro::Task<QList<core::RecordingFile>> list = port->listRecordings();
        recordings = co_await std::move(list);
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("loadRecordings failed: ") +
                                core::describeError(std::current_exception()));
        // The page may have closed during the wait. The warning above is logged in either case,
        // but there is then no state left to change.
        if (page) {
            RecordingsState next = page->m_state;
            next.error = QStringLiteral("加载录音列表失败");
            next.loading = false;
            page->setState(std::move(next));
        }
        co_return;
    }
    QHash<QString, QString> titles;
    try {
        const auto port = apiPort();
        QCoro::Task<QList<core::MeetingSummary>> meetings = port->listMeetings();
        const QList<core::MeetingSummary> summaries = co_await std::move(meetings);
        for (const core::MeetingSummary& meeting : summaries) {
            titles.insert(meeting.id, meeting.title);
        }
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("load meeting titles failed: ") +
                                core::describeError(std::current_exception()));
        // Leaves no partial titles behind; with an empty hash recordingTitle() falls back to the
        // start of each meeting id.
        titles.clear();
    }
    if (!page) {
        co_return;
    }
    // Copied again after the waits instead of reusing the state from the start, so it builds on
    // what the page holds now.
    RecordingsState next = page->m_state;
    next.recordings = std::move(recordings);
    next.titles = std::move(titles);
    next.loading = false;
    page->setState(std::move(next));
}

// Takes the recording by value: a coroutine's reference parameter could dangle after the first
// co_await, when a reload may have replaced the list.
QCoro::Task<void> RecordingsPage::exportOne(QPointer<RecordingsPage> page, core::RecordingFile recording)
{
    if (!page) {
        co_return;
    }
    // Worked out before the first wait, while the page is known to exist.
    const QString suggested = recordingFileName(page->m_state.titles, recording.meetingId);
    try {
        const auto chooser = platform::providers().read(core::saveFileDialogProvider);
        // A chooser supplied by the provider takes the place of the standard save dialog; both get
        // the same filter, title and suggested name.
        QCoro::Task<std::optional<QString>> asking =
            chooser
                ? (*chooser)({QStringLiteral("wav")}, QStringLiteral("导出录音文件"), suggested)
                : core::saveFileDialog({QStringLiteral("wav")}, QStringLiteral("导出录音文件"), suggested);
        const std::optional<QString> path = co_await std::move(asking);
        // No path means that nothing was chosen, so the export ends without a message.
        if (!path) {
            co_return;
        }
        const auto port = apiPort();
        QCoro::Task<void> writing = port->exportRecording(recording.meetingId, *path);
        co_await std::move(writing);
        // The log entry and the usage event do not need the page, so a finished export is recorded
        // even after it closed; only the snack bar depends on it.
        core::logInfo(kTag, QStringLiteral("exported recording to ") + *path);
        core::trackEventProps(QStringLiteral("exported"),
                              {{QStringLiteral("target"), QStringLiteral("recording")}});
        if (page) {
            kit::showAppSuccess(page, QStringLiteral("已导出到 ") +
                                          shortenedExportPath(QDir::toNativeSeparators(*path)));
        }
    } catch (const core::ApiError& error) {
        // An ApiError carries a code for the log and can be turned into a specific message. Other
        // exceptions land in the general branch below, with a fixed text for the user and the
        // details in the log.
        core::logWarn(kTag, QStringLiteral("exportRecording failed: ") + error.code());
        if (page) {
            kit::showAppError(page, userMessage(error));
        }
    } catch (...) {
        core::logError(kTag, QStringLiteral("exportRecording 未预期异常: ") + currentError());
        if (page) {
            kit::showAppError(page, QStringLiteral("导出失败，请重试"));
        }
    }
}

QCoro::Task<void> RecordingsPage::deleteOne(QPointer<RecordingsPage> page, core::RecordingFile recording)
{
    if (!page) {
        co_return;
    }
    // Read before the dialog opens, so the question names the recording as its row did.
    const QString title = recordingTitle(page->m_state.titles, recording.meetingId);
    kit::ConfirmDialogOptions options;
    options.confirmKey = QStringLiteral("recording-delete-confirm");
    options.cancelKey = QStringLiteral("recording-delete-cancel");
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = kit::showConfirmDialog(
        page, QStringLiteral("删除"),
        QStringLiteral("确定删除 \"") + title + QStringLiteral("\" 的录音文件？\n此操作不可撤销。"),
        QStringLiteral("删除录音"), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // `answer` has three outcomes: true, false and empty. Comparing with true lets only an
    // explicit confirmation through; testing the optional itself would also accept false.
    if (answer != true || !page) {
        co_return;
    }
    try {
        const auto port = apiPort();
        QCoro::Task<void> deleting = port->deleteRecording(recording.meetingId);
        co_await std::move(deleting);
        core::logInfo(kTag, QStringLiteral("deleted recording: ") + recording.meetingId);
        core::trackEvent(QStringLiteral("recording_deleted"));
        if (page) {
            kit::showAppSuccess(page, QStringLiteral("录音已删除"));
            // The row disappears only through this reload. It is detached, so its errors are
            // handled by load() and not by the catch blocks here.
            platform::detach(kTag, load(page));
        }
    } catch (const core::ApiError& error) {
        core::logWarn(kTag, QStringLiteral("deleteRecording failed: ") + error.code());
        if (page) {
            kit::showAppError(page, userMessage(error));
        }
    } catch (...) {
        core::logError(kTag, QStringLiteral("deleteRecording 未预期异常: ") + currentError());
        if (page) {
            kit::showAppError(page, QStringLiteral("删除失败，请重试"));
        }
    }
}

// Counts the affected recordings in the loaded list first, to decide between a notice and a
// confirmation. The deletion itself sends only `days` to the core, which makes its own selection,
// so the count in the question is worded as approximate.
QCoro::Task<void> RecordingsPage::deleteOlderThan(QPointer<RecordingsPage> page, int days)
{
    if (!page) {
        co_return;
    }
    // With days = 7 this is the present minus 604,800,000 ms. A recording made exactly at the
    // cut-off is not counted, as the comparison below is strict.
    const qint64 cutOff = platform::appClock().now().toMSecsSinceEpoch() - days * kDayMs;
    qsizetype count = 0;
    for (const core::RecordingFile& recording : page->m_state.recordings) {
        if (recording.createdAt < cutOff) {
            ++count;
        }
    }
    const QString title = QStringLiteral("删除 ") + QString::number(days) + QStringLiteral(" 天前的录音");
    // Nothing to delete: the core is not called, and the notice's button takes the same key as the
    // cancel button of the confirmation.
    if (count == 0) {
        QCoro::Task<void> notice = showNoticeDialog(
            QPointer<QWidget>(page.data()), title,
            QStringLiteral("没有 ") + QString::number(days) + QStringLiteral(" 天前的录音文件。"),
            QStringLiteral("知道了"), QStringLiteral("recording-batch-cancel"));
        co_await std::move(notice);
        co_return;
    }
    kit::ConfirmDialogOptions options;
    options.confirmKey = QStringLiteral("recording-batch-confirm");
    options.cancelKey = QStringLiteral("recording-batch-cancel");
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking =
        kit::showConfirmDialog(page, QStringLiteral("删除"),
                               QStringLiteral("将删除约 ") + QString::number(count) +
                                   QStringLiteral(" 个录音文件，此操作不可撤销。"),
                               title, options);
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true || !page) {
        co_return;
    }
    try {
        const auto port = apiPort();
        QCoro::Task<quint32> deleting = port->deleteRecordingsBefore(days);
        const quint32 deleted = co_await std::move(deleting);
        core::logInfo(kTag, QStringLiteral("batch deleted ") + QString::number(deleted) +
                                QStringLiteral(" recordings before ") + QString::number(days) +
                                QStringLiteral(" days"));
        // Reports the number the core returned, not the earlier count, as the two can differ.
        if (page) {
            kit::showAppSuccess(page, QStringLiteral("已删除 ") + QString::number(deleted) +
                                          QStringLiteral(" 个录音文件"));
            platform::detach(kTag, load(page));
        }
    } catch (const core::ApiError& error) {
        core::logWarn(kTag, QStringLiteral("deleteRecordingsBefore failed: ") + error.code());
        if (page) {
            kit::showAppError(page, userMessage(error));
        }
    } catch (...) {
        core::logError(kTag, QStringLiteral("deleteRecordingsBefore 未预期异常: ") + currentError());
        if (page) {
            kit::showAppError(page, QStringLiteral("批量删除失败，请重试"));
        }
    }
}

} // namespace norvale::settings
