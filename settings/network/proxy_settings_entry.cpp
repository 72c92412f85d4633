/*
 * Opens the proxy form in a modal overlay from a text button. A click starts a detached coroutine
 * that builds the dialog, waits for it to close and then invalidates proxyConfigProvider, so that
 * the configuration is read afresh.
 */
#include "settings/network/proxy_settings_entry.h"

#include "core/services/proxy_config_provider.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "settings/network/proxy_settings_panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::settings {

QCoro::Task<void> showProxyDialog(QPointer<QWidget> context)
{
    // The widget becomes the parent of the panel, card and overlay, so nothing is built without
    // it.
    if (!context) {
        co_return;
    }
    auto* card = new shell::DialogCard(QStringLiteral("网络代理"), new ProxySettingsPanel(context), context);
    card->setObjectName(QStringLiteral("proxy-dialog"));
    auto* overlay = new shell::ModalOverlay(context, card);
    const shell::OverlayAnswer<bool> closed(overlay, false);
    auto finish = [closed] { closed.finish(true); };
    auto* close = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("关闭"), card);
    close->setObjectName(QStringLiteral("proxy-dialog-close"));
    // With the overlay as the connection's context object, the handler is disconnected when the
    // overlay is destroyed.
    QObject::connect(close, &QPushButton::clicked, overlay, finish);
    card->addButton(close);
    overlay->open();
    co_await closed.wait();
    // The answer's value is ignored, since any closing may follow an edit; only a destroyed widget
    // skips the invalidation.
    if (context) {
        platform::providers().invalidate(core::proxyConfigProvider);
    }
}

ProxySettingsEntry::ProxySettingsEntry(QWidget* parent) : QPushButton(QStringLiteral("代理设置"), parent)
{
    setObjectName(QStringLiteral("page-proxy-entry"));
    shell::styleAppButton(this, shell::AppButtonStyle::text);
    setIcon(shell::appIcon(shell::AppIcon::network, shell::appColorsOf(this).secondaryText, 16));
    // The callback discards the values; what matters is the subscription kept in m_proxyWatch.
    m_proxyWatch = platform::providers().watch(core::proxyConfigProvider, [](const auto&) {});
    connect(this, &QPushButton::clicked, this,
            [this] { platform::detach(QStringLiteral("proxy"), showProxyDialog(QPointer<QWidget>(this))); });
}

} // namespace norvale::settings
