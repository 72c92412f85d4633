/*
 * Shows one bundled document as a page: a top bar with a back button, and below it a body that is
 * swapped as loading proceeds. The constructor puts up a busy indicator and leaves the reading to
 * loadNow on a later event-loop turn; loadNow ends in either showDocument or showLoadError. Both
 * hand their widget to showBody, which keeps exactly one current body in m_body. The document's
 * path is resolved against appAssetRoot, which setAppAssetRoot can redirect.
 */
#include "shell/legal/legal_document_page.h"

#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/markdown_view.h"
#include "platform/router/router_provider.h"
#include "platform/router/start_focus.h"
#include "shell/auth/consent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("legal_page");

// A static inside a function is created on first use, so the override can be set at any point of
// the start-up. An empty string means that none is set.
QString& assetRootOverride()
{
    static QString dir;
    return dir;
}

QPushButton* backButton(QWidget* parent, const QString& key)
{
    QPushButton* back = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("返回"), parent);
    back->setObjectName(key);
    // A left chevron: the kit's right one, mirrored.
    const QImage right =
        kit::appIconImage(kit::AppIcon::chevronRight, kit::appThemeOf(parent).scheme.primary, 16);
    back->setIcon(QIcon(QPixmap::fromImage(right.mirrored(true, false))));
    // The handler captures nothing: goBack is static and looks up the router when the click comes,
    // so the button works the same in the top bar and in the error body.
    QObject::connect(back, &QPushButton::clicked, back, [] { LegalDocumentPage::goBack(); });
    return back;
}

struct Loaded {
    std::optional<QString> text;
    QString error;
};

} // namespace

// Evaluated when a document is loaded, not when its page is built. Without an override, a program
// in /opt/app reads from /opt/app/data; setting an empty override brings that back.
QString appAssetRoot()
{
    if (!assetRootOverride().isEmpty()) {
        return assetRootOverride();
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

void setAppAssetRoot(const QString& dir)
{
    assetRootOverride() = dir;
}

LegalDocumentPage::LegalDocumentPage(QString title, QString assetPath, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_assetPath(std::move(assetPath))
{
    // Title and path were moved into the members, so the code below must use m_title; the
    // parameter is empty or unspecified by now.
    setAutoFillBackground(true);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("legal-top-bar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addWidget(backButton(bar, QStringLiteral("legal-back")));
    QLabel* heading = kit::createPlainLabel(m_title, theme.font(16, QFont::DemiBold),
                                            kit::appColorsOf(this).primaryText, bar);
    barLayout->addWidget(heading);
    barLayout->addStretch(1);
    m_column->addWidget(bar);

    auto* waiting = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new kit::BusyIndicator(28, waiting), 0, Qt::AlignCenter);
    waiting->setObjectName(QStringLiteral("legal-loading"));
    // The timer that follows has the page as its context object, so a page deleted before the next
    // turn is never loaded into.
    showBody(waiting);
    // Read on a later turn, so the progress indicator shows first.
    QTimer::singleShot(0, this, [this] { loadNow(); });
}

// A page that was pushed returns to where it was opened from. With nothing to pop, as when it is
// the first location, the user goes to /auth instead of being stuck.
void LegalDocumentPage::goBack()
{
    const std::shared_ptr<platform::Router> router = platform::providers().read(platform::routerProvider);
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(QStringLiteral("/auth"));
    }
}

// Each failure is logged with its cause, while the user sees the same error body for all of them.
void LegalDocumentPage::loadNow()
{
    QFile file(QDir(appAssetRoot()).filePath(m_assetPath));
    if (!file.open(QIODevice::ReadOnly)) {
        core::logError(kTag,
                       QStringLiteral("asset load failed: %1: %2").arg(m_assetPath, file.errorString()));
        showLoadError();
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // readAll has no failure result of its own and returns what it got so far, so a read that
    // broke off shows only in error(). Without this check a truncated document would pass for a
    // whole one.
    if (file.error() != QFileDevice::NoError) {
        core::logError(kTag,
                       QStringLiteral("asset load failed: %1: %2").arg(m_assetPath, file.errorString()));
        showLoadError();
        return;
    }
    // A file with nothing but white space counts as a failure, so the user does not face a blank
    // page. Trimming serves the test only; the text is shown as read.
    if (text.trimmed().isEmpty()) {
        core::logError(kTag, QStringLiteral("asset empty: %1").arg(m_assetPath));
        showLoadError();
        return;
    }
    showDocument(text);
}

void LegalDocumentPage::showBody(QWidget* body)
{
    // The old body is hidden at once because deleteLater keeps it as a child of the page until a
    // later turn, and out of the layout it would stay visible at its last position.
    if (m_body != nullptr) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_column->addWidget(body, 1);
    body->show();
}

void LegalDocumentPage::showDocument(const QString& text)
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the document is laid out to the window and not
    // to its own preferred width.
    scroll->setWidgetResizable(true);
    kit::applySlimScrollBar(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 32);
    auto* view = new kit::MarkdownView(text, std::nullopt, std::nullopt, content);
    view->setObjectName(QStringLiteral("legal-markdown"));
    layout->addWidget(view);
    // Keeps a document shorter than the window at the top.
    layout->addStretch(1);
    scroll->setWidget(content);
    view->readInside(scroll);
    scroll->setObjectName(QStringLiteral("legal-scroll"));
    showBody(scroll);
    // The text is what the page is for: Page Down scrolls it at once. The focus that came with the
    // page (on the page itself while the text loaded) goes to it, with no ring: not by Tab.
    platform::markStartFocus(scroll);
    // Focus moves only if it is still on the page or nowhere; a user who has already moved on to
    // the back button while the text loaded keeps it there.
    if (window()->focusWidget() == this || window()->focusWidget() == nullptr) {
        scroll->setFocus(Qt::OtherFocusReason);
    }
}

void LegalDocumentPage::showLoadError()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("legal-error"));
    auto* outer = new QVBoxLayout(body);
    outer->addStretch(1);
    auto* box = new QWidget(body);
    box->setMaximumWidth(640);
    // Centring gives the box its preferred width instead of the full one, and a word-wrapped label
    // may prefer a narrow column; the minimum keeps the lines readable.
    box->setMinimumWidth(480);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addWidget(
        new kit::AppIconView(kit::AppIcon::checklist, 48, kit::appColorsOf(this).secondaryText, box), 0,
        Qt::AlignHCenter);
    QLabel* heading = kit::createPlainLabel(m_title, theme.font(18, QFont::DemiBold),
                                            kit::appColorsOf(this).primaryText, box);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel* message =
        kit::createPlainLabel(QStringLiteral("内容加载失败，请重试；如有疑问请联系 %1").arg(kSupportMailbox),
                              theme.font(14), kit::appColorsOf(this).secondaryText, box);
    message->setObjectName(QStringLiteral("legal-error-text"));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    // The top bar with its own back button stays in place, so this one needs a different object
    // name for the two to be told apart.
    column->addWidget(backButton(box, QStringLiteral("legal-error-back")), 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    showBody(body);
}

} // namespace norvale::shell
