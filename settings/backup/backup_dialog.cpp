/*
 * Carries the shared course of a backup dialog. Pages are added, the dialog is opened in its card,
 * and a stream is listened to; its frames are folded into m_view and shown by refresh(). The end
 * or an error of the stream then leads to showDone() or fail() in the derived class. Closing is
 * final: m_closed keeps later stream events from changing the dialog.
 */
#include "settings/backup/backup_dialog.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "settings/backup/backup_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("migration");

} // namespace

BackupDialog::BackupDialog(QWidget* context, BackupDirection direction)
    : QWidget(context), m_direction(direction)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
}

void BackupDialog::openOver(QWidget* context, const QString& title, const QString& key)
{
    m_overlay = openBackupDialog(context, title, this, &m_card);
    m_card->setObjectName(key);
}

// `step` indexes both the pages and `titles` without a check, so each step shown needs a page and
// a title. Before openOver() there is no card, and only the page changes.
void BackupDialog::showStep(int step, std::initializer_list<QString> titles)
{
    m_pages->setCurrentIndex(step);
    if (m_card != nullptr) {
        m_card->titleLabel()->setText(titles.begin()[step]);
    }
}

// Pages are numbered in the order of these calls: the first one added is step 0.
QWidget* BackupDialog::addPage(QVBoxLayout** columnOut)
{
    auto* widget = new QWidget(m_pages);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_pages->addWidget(widget);
    *columnOut = column;
    return widget;
}

void BackupDialog::close()
{
    if (m_closed) {
        return;
    }
    // Set before the cancel and the dismissal, so anything they trigger, a nested close()
    // included, finds the dialog already closed.
    m_closed = true;
    m_subscription.cancel();
    if (m_overlay) {
        m_overlay->dismiss();
    }
}

void BackupDialog::listenTo(platform::Stream<core::BackupProgress> stream)
{
    // The earlier stream goes first, so its late frames or its end cannot be taken for those of
    // the new one.
    m_subscription.cancel();
    m_subscription = stream.listen([this](const core::BackupProgress& frame) { onFrame(frame); },
                                   [this](std::exception_ptr error) { onError(error); }, [this] { onEnd(); });
}

void BackupDialog::onFrame(const core::BackupProgress& frame)
{
    if (m_closed) {
        return;
    }
    m_view = applyBackupFrame(m_view, frame, m_direction);
    refresh();
}

// Logs before looking at m_closed, so a failure that arrives after closing still leaves a trace
// but shows nothing.
void BackupDialog::onError(std::exception_ptr error)
{
    const bool exporting = m_direction == BackupDirection::exportBackup;
    core::logWarn(kTag, (exporting ? QStringLiteral("导出流失败: ") : QStringLiteral("导入流失败: ")) +
                            core::describeError(error));
    if (m_closed) {
        return;
    }
    // Dropped before fail(), so no further event of this stream can reach the dialog once it is
    // back at its first step.
    m_subscription.cancel();
    fail(backupStreamErrorText(error, m_direction));
}

void BackupDialog::onEnd()
{
    if (m_closed || !isRunning()) {
        return;
    }
    // An end alone is not success. A stream that stops after some progress but without its done
    // frame is treated as failed.
    if (m_view.doneSeen) {
        showDone();
        return;
    }
    if (m_direction == BackupDirection::exportBackup) {
        core::logWarn(kTag, QStringLiteral("导出流无成功信号结束（未收到 done 帧），按失败处理"));
        fail(QStringLiteral("导出未完成，请重试"));
    } else {
        core::logWarn(kTag, QStringLiteral("导入流无成功信号结束（未收到 done 帧），按失败处理"));
        fail(QStringLiteral("恢复未完成，请重试"));
    }
}

// The row has no parent yet; the caller must add it to a layout, which then takes it over.
QHBoxLayout* backupButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

} // namespace norvale::settings
