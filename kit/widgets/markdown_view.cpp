#include "kit/widgets/markdown_view.h"

#include "core/utils/external_link.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/markdown_html.h"
#include "platform/async/detach.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QVBoxLayout>

#include <cmath>

namespace norvale::shell {

namespace {

QString cssFamilies(const QStringList& families)
{
    QStringList quoted;
    for (const QString& family : families) {
        quoted << QLatin1Char('\'') + family + QLatin1Char('\'');
    }
    return quoted.join(QStringLiteral(", "));
}

// The HTML reader scales headings from the body size on its own; they take the kit's sizes instead.
void applyHeadingSizes(QTextDocument* document)
{
    static constexpr int kHeadingPixelSizes[] = {21, 18, 16, 15, 15, 15};
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 6) {
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, kHeadingPixelSizes[level - 1]);
            format.clearProperty(QTextFormat::FontPointSize);
            format.setFontWeight(QFont::DemiBold);
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

} // namespace

MarkdownBrowser::MarkdownBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QVariant MarkdownBrowser::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource && name == QUrl(QString::fromLatin1(kBlockedImageUrl))) {
        return m_placeholderIcon;
    }
    // Nothing else is ever fetched: no file, no network, no data URL.
    return {};
}

MarkdownView::MarkdownView(const QString& data, std::optional<QColor> textColor,
                           std::optional<QColor> accentColor, QWidget* parent)
    : QWidget(parent), m_textColor(std::move(textColor)), m_accentColor(std::move(accentColor)),
      m_browser(new MarkdownBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_browser->document()->setDocumentMargin(0);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        Q_EMIT linkActivated(url);
        platform::detach(QStringLiteral("markdown_view"), core::openExternalLink(url.toString()));
    });
    connect(m_browser->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MarkdownView::fitHeight);
    m_data = data;
    render();
}

void MarkdownView::setData(const QString& data)
{
    if (data == m_data) {
        return;
    }
    m_data = data;
    render();
}

const QTextDocument* MarkdownView::document() const
{
    return m_browser->document();
}

void MarkdownView::render()
{
    const AppTheme& theme = appThemeOf(this);
    const QColor text = m_textColor.value_or(theme.scheme.onSurface);
    MarkdownHtmlStyle style{
        .link = theme.scheme.primary,
        .codeBackground = m_accentColor.value_or(theme.scheme.surfaceContainerHighest),
        .tableBorder = theme.scheme.outlineVariant,
        .placeholder = theme.scheme.outlineVariant,
        .quote = appColorsOf(this).secondaryText,
        .fontFamilies = cssFamilies(theme.fontFamilies),
        .monoFontFamilies = cssFamilies(theme.monoFontFamilies),
    };

    QPalette palette = m_browser->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Link, theme.scheme.primary);
    m_browser->setPalette(palette);
    // The icon image is 16 wide with the 6-unit gap after it drawn transparent.
    QImage icon(44, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        paintAppIcon(painter, QRectF(0, 0, 32, 32), AppIcon::image, style.placeholder);
    }
    icon.setDevicePixelRatio(2.0);
    m_browser->setPlaceholderIcon(icon);

    QTextDocument* document = m_browser->document();
    document->setDefaultFont(theme.font(15));
    document->setDefaultStyleSheet(markdownStyleSheet(style));
    m_browser->setHtml(renderMarkdownHtml(stripLeadingHtmlComments(m_data), style));
    applyHeadingSizes(document);
    fitHeight();
}

void MarkdownView::fitHeight()
{
    const int height = static_cast<int>(std::ceil(m_browser->document()->size().height()));
    if (m_browser->minimumHeight() != height || m_browser->maximumHeight() != height) {
        m_browser->setFixedHeight(height);
    }
}

} // namespace norvale::shell
