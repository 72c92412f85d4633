#pragma once

// The network-proxy dialog and the button that opens it from the sign-in pages.
//
//     detach(QStringLiteral("proxy"), showProxyDialog(QPointer<QWidget>(page)));
//     layout->addWidget(new ProxySettingsEntry(page), 0, Qt::AlignRight);

#include "platform/async/stream.h"

#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorotask.h>

namespace norvale::shared {

// "网络代理" with the proxy settings panel and "关闭"; completes when it is closed and then, while
// `context` is still shown, has the stored proxy configuration read again.
QCoro::Task<void> showProxyDialog(QPointer<QWidget> context);

// A text button "代理设置" with a network icon (key page-proxy-entry) that keeps the stored proxy
// configuration watched and opens the proxy dialog.
class ProxySettingsEntry : public QPushButton {
    Q_OBJECT
public:
    explicit ProxySettingsEntry(QWidget* parent = nullptr);

private:
    platform::Subscription m_proxyWatch;
};

} // namespace norvale::shared
