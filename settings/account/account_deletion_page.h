#pragma once

// The account deletion page (/settings/account-deletion): what goes, what stays, a tick that the
// user understands, and the request. The page stays where it is afterwards; the core ends the
// session and the sign-in redirect takes the user away.

#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QPushButton;

namespace norvale::settings {

class AccountDeletionPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountDeletionPage(QWidget* parent = nullptr);

    bool isAgreed() const { return m_agreed; }
    bool isBusy() const { return m_busy; }

private:
    void refresh();
    friend QCoro::Task<void> requestAccountDeletion(QPointer<AccountDeletionPage> page);

    bool m_agreed = false;
    bool m_busy = false;
    QCheckBox* m_agree = nullptr;
    QPushButton* m_submit = nullptr;
};

QCoro::Task<void> requestAccountDeletion(QPointer<AccountDeletionPage> page);

} // namespace norvale::settings
