/*
 * Opens the proxy panel in a modal overlay and provides the button for it. The dialog coroutine
 * waits for the overlay's answer and then invalidates the stored configuration, so that its
 * watchers read it again. The button starts that coroutine detached and passes itself as the
 * context.
 */
#include "shared/network/proxy_settings_entry.h"

#include "core/services/proxy_config_provider.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "shared/network/proxy_settings_panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::shared {

QCoro::Task<void> showProxyDialog(QPointer<QWidget> context)
{
    if (!context) {
        co_return;
    }
    auto* card = new kit::DialogCard(QStringLiteral("网络代理"), new ProxySettingsPanel(context), context);
    card->setObjectName(QStringLiteral("proxy-dialog"));
    auto* overlay = new kit::ModalOverlay(context, card);
    // Only the arrival of the answer matters; its value is not looked at, so every way of closing
    // continues alike.
    const kit::OverlayAnswer<bool> closed(overlay, false);
    auto finish = [closed] { closed.finish(true); };
    auto* close = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("关闭"), card);
    close->setObjectName(QStringLiteral("proxy-dialog-close"));
    QObject::connect(close, &QPushButton::clicked, overlay, finish);
    card->addButton(close);
    overlay->open();
    co_await closed.wait();
    // The context can be destroyed while the dialog is open, hence the second check.
    if (context) {
        platform::providers().invalidate(core::proxyConfigProvider);
    }
}

ProxySettingsEntry::ProxySettingsEntry(QWidget* parent) : QPushButton(QStringLiteral("代理设置"), parent)
{
    setObjectName(QStringLiteral("page-proxy-entry"));
    kit::styleAppButton(this, kit::AppButtonStyle::text);
    setIcon(kit::appIcon(kit::AppIcon::network, kit::appColorsOf(this).secondaryText, 16));
    // The callback is empty on purpose: holding the subscription keeps the provider watched as
    // long as the button lives.
    m_proxyWatch = platform::providers().watch(core::proxyConfigProvider, [](const auto&) {});
    connect(this, &QPushButton::clicked, this,
            [this] { platform::detach(QStringLiteral("proxy"), showProxyDialog(QPointer<QWidget>(this))); });
}

} // namespace norvale::shared
