#pragma once

// What the export and restore dialogs share: the overlay card they sit in, the page stack that
// follows their step, and the one progress stream they listen to, dropped when the dialog closes or
// listens again. A dialog says what its step means; a failed or unfinished stream sends it back to
// its first step with an error line.

#include "platform/async/stream.h"
#include "settings/backup/backup_frames.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale::kit {
class DialogCard;
class ModalOverlay;
} // namespace norvale::kit

namespace norvale::settings {

class BackupDialog : public QWidget {
public:
    bool isClosed() const { return m_closed; }
    void close();

protected:
    BackupDialog(QWidget* context, BackupDirection direction);

    // Opens this dialog in an overlay card over the window of `context`; the card is named `key`.
    void openOver(QWidget* context, const QString& title, const QString& key);
    // Shows page `step` of the stack and `titles[step]` as the card's title.
    void showStep(int step, std::initializer_list<QString> titles);
    // A new page of the stack with its column.
    QWidget* addPage(QVBoxLayout** columnOut);
    // Listens to `stream`, dropping the one before.
    void listenTo(platform::Stream<core::BackupProgress> stream);

    virtual void refresh() = 0;
    virtual bool isRunning() const = 0;
    // The stream ended after its done frame.
    virtual void showDone() = 0;
    // Back to the first step with `errorText` shown.
    virtual void fail(const QString& errorText) = 0;

    void onFrame(const core::BackupProgress& frame);
    void onError(std::exception_ptr error);
    void onEnd();

    bool m_closed = false;
    BackupProgressView m_view;
    kit::DialogCard* m_card = nullptr;
    QPointer<kit::ModalOverlay> m_overlay;
    QStackedWidget* m_pages = nullptr;

private:
    BackupDirection m_direction;
    platform::Subscription m_subscription; // last: it goes first
};

// A row of `buttons`, pushed to the right.
QHBoxLayout* backupButtonRow(std::initializer_list<QPushButton*> buttons);

} // namespace norvale::settings
