/*
 * Lays out the sign-in page and decides where a successful sign-in leads. The page puts the proxy
 * entry above a shared scrolling column, then fills that column with the name, the tagline and a
 * card holding the LoginForm. The form awaits onLoginSucceeded() as its callback, which refreshes
 * the onboarding flags before it navigates.
 */
#include "shell/login/login_page.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_logo.h"
#include "platform/router/router_provider.h"
#include "shared/network/proxy_settings_entry.h"
#include "shell/auth/auth_state.h"
#include "shell/login/login_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::shell {

// The returned column is the layout of the width-limited box, so column->parentWidget() gives
// callers the parent for what they add.
QVBoxLayout* centredAuthColumn(QWidget* page, QLayout* into)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content fill the viewport. Without it the content would keep its own preferred
    // size, and the stretches on both sides would have no room to centre the box.
    scroll->setWidgetResizable(true);
    kit::applySlimScrollBar(scroll);
    auto* content = new QWidget(scroll);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* box = new QWidget(content);
    box->setMaximumWidth(384);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new kit::AppLogo(56, box), 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    // The scroll area takes ownership of the content here; its layout is set beforehand, as
    // QScrollArea requires.
    scroll->setWidget(content);
    into->addWidget(scroll);
    return column;
}

LoginPage::LoginPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-auth"));
    setAutoFillBackground(true);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 8, 8, 0);
    page->setSpacing(0);
    page->addWidget(new shared::ProxySettingsEntry(this), 0, Qt::AlignRight);
    QVBoxLayout* column = centredAuthColumn(this, page);
    QWidget* box = column->parentWidget();
    QLabel* name = kit::createPlainLabel(QStringLiteral("Norvale"), theme.font(24, QFont::DemiBold),
                                         kit::appColorsOf(this).primaryText, box);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    QLabel* tagline = kit::createPlainLabel(QStringLiteral("隐私优先的智能会议助手"), theme.font(14),
                                            kit::appColorsOf(this).secondaryText, box);
    tagline->setAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    auto* card = new QFrame(box);
    card->setObjectName(QStringLiteral("login-card"));
    // Selecting by object name keeps the border and background off the widgets inside the card.
    // The name set above must match.
    card->setStyleSheet(
        QStringLiteral("#login-card { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(kit::cssColor(theme.scheme.surface), kit::cssColor(kit::appColorsOf(this).border)));
    auto* cardLayout = new QVBoxLayout(card);
    // The form's fixed 360 and two side margins of 12 add up to 384, the box's maximum width, so
    // widening either means raising that limit too.
    cardLayout->setContentsMargins(12, 20, 12, 20);
    // The callback captures this guarded pointer rather than the page itself, since the page may
    // be gone when the sign-in finishes.
    const QPointer<QWidget> self(this);
    m_form = new LoginForm([self]() { return onLoginSucceeded(self); }, card);
    cardLayout->addWidget(m_form, 0, Qt::AlignHCenter);
    column->addWidget(card);
}

QCoro::Task<void> onLoginSucceeded(QPointer<QWidget> page)
{
    // Awaited before navigating, because the redirect on /home depends on these flags. They are
    // refreshed even if the page has gone.
    QCoro::Task<void> refreshing = refreshOnboardedAfterLogin(&platform::providers());
    co_await std::move(refreshing);
    // A page can still exist after the router has retired it; navigating then would pull the user
    // away from where they went.
    if (page && !platform::isRetiredPage(page)) {
        platform::providers().read(platform::routerProvider)->go(QStringLiteral("/home"));
    }
}

} // namespace norvale::shell
