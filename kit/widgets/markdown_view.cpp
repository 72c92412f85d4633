#include "kit/widgets/markdown_view.h"

#include "core/utils/external_link.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/confirm_dialog.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/markdown_html.h"
#include "platform/async/detach.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextList>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvale::kit {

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
// All of it is one edit of the document, so the document is laid out again once, not once a heading.
void applyHeadingSizes(QTextDocument* document)
{
    static constexpr int kHeadingPixelSizes[] = {21, 18, 16, 15, 15, 15};
    QTextCursor edit(document);
    bool editing = false;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 6) {
            continue;
        }
        if (!editing) {
            edit.beginEditBlock();
            editing = true;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, kHeadingPixelSizes[level - 1]);
            format.clearProperty(QTextFormat::FontPointSize);
            format.setFontWeight(QFont::DemiBold);
            edit.setPosition(fragment.position());
            edit.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            edit.setCharFormat(format);
        }
    }
    if (editing) {
        edit.endEditBlock();
    }
}

// The text reader draws a bullet one space from its item's text, closer than it reads; the view
// draws the bullets itself, half an em from the text. Each bulleted item keeps its list (what copying
// the text carries) and only tells the reader to draw nothing.
bool isBulletStyle(int style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

void takeOverBullets(QTextDocument* document)
{
    QTextCursor edit(document);
    bool editing = false;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        const QTextList* list = block.textList();
        if (list == nullptr || !isBulletStyle(list->format().style()) ||
            block.blockFormat().hasProperty(QTextFormat::ListStyle)) {
            continue;
        }
        if (!editing) {
            edit.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat format;
        format.setProperty(QTextFormat::ListStyle, QTextListFormat::ListStyleUndefined);
        edit.setPosition(block.position());
        edit.mergeBlockFormat(format);
    }
    if (editing) {
        edit.endEditBlock();
    }
}

// Draws the bullets of the items in `exposed` (document coordinates) as the text reader would, at
// half an em from the text.
void paintBullets(QPainter& painter, const QTextDocument* document, const QRectF& exposed, const QColor& text)
{
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int from = layout->hitTest(exposed.topLeft(), Qt::FuzzyHit);
    for (QTextBlock block = document->findBlock(std::max(0, from)); block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > exposed.bottom()) {
            break;
        }
        const QTextList* list = block.textList();
        if (list == nullptr || !isBulletStyle(list->format().style()) || block.layout()->lineCount() == 0 ||
            bounds.bottom() < exposed.top()) {
            continue;
        }
        const QFontMetricsF metrics(block.charFormat().font(), painter.device());
        const qreal size = std::floor(metrics.lineSpacing() / 3);
        const qreal gap =
            std::round(block.charFormat().font().pixelSize() > 0 ? block.charFormat().font().pixelSize() / 2.0
                                                                 : metrics.height() / 2.0);
        const QRectF line =
            block.layout()->lineAt(0).naturalTextRect().translated(block.layout()->position());
        const qreal x =
            block.textDirection() == Qt::RightToLeft ? line.right() + gap : line.left() - gap - size;
        const QRectF mark(std::round(x), std::round(line.top() + (metrics.height() - size) / 2), size, size);
        const QBrush brush = block.charFormat().foreground().style() != Qt::NoBrush
                                 ? block.charFormat().foreground()
                                 : QBrush(text);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        switch (list->format().style()) {
        case QTextListFormat::ListSquare:
            painter.fillRect(mark, brush);
            break;
        case QTextListFormat::ListCircle:
            painter.setPen(QPen(brush, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        default:
            painter.setPen(Qt::NoPen);
            painter.setBrush(brush);
            painter.drawEllipse(mark);
            break;
        }
        painter.restore();
    }
}

// A character that may stand in words put in by setGrowingData: none that Markdown reads as markup
// (emphasis, code, links, images, autolinks, entities, escapes, tables, headings), no line break, tab
// or control character. Square brackets only where `brackets` says so: without a target ("(" is
// never put in, nor ":") and without a reference definition they stay the text they are, as the
// answers' citation numbers ("[1]") do.
bool isPlainWordCharacter(QChar c, bool brackets)
{
    if (c.unicode() < 0x80) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
        if (c == u'[' || c == u']') {
            return brackets;
        }
        return !QStringView(u"\\`*_~()<>&|#:;@").contains(c);
    }
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// Whether `added`, put in after `before`, leaves the rendering of `before` as it is and renders as
// the plain text it is: plain word characters on a line that already holds a letter (so its kind of
// block is settled), no run of spaces that HTML would fold, no character pair split in two, and no
// autolink that the words could start or lengthen. Brackets count as plain while `before` defines no
// link reference (one that the brackets could name).
bool isPlainGrowth(QStringView before, QStringView added)
{
    const bool brackets = !before.contains(u"]:");
    if (before.isEmpty() || added.isEmpty() || !isPlainWordCharacter(before.back(), brackets)) {
        return false;
    }
    if (before.back().isHighSurrogate() || added.front().isLowSurrogate()) {
        return false;
    }
    QChar previous = before.back();
    for (const QChar c : added) {
        if (!isPlainWordCharacter(c, brackets) || (c == u' ' && previous == u' ')) {
            return false;
        }
        previous = c;
    }
    const QStringView line = before.mid(before.lastIndexOf(u'\n') + 1);
    if (line.trimmed().startsWith(u'[') ||
        std::none_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); })) {
        return false;
    }
    const QString grown = (line.toString() + added.toString()).toLower();
    return !grown.contains(u'@') && !grown.contains(QStringLiteral("www.")) &&
           !grown.contains(QStringLiteral("://"));
}

// The text of the link `href` around `position`: the run of its fragments in that block.
QString linkTextAt(const QTextDocument* document, int position, const QString& href)
{
    const QTextBlock block = document->findBlock(position);
    QString run;
    bool containsPosition = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) {
            if (containsPosition) {
                break;
            }
            run.clear();
            continue;
        }
        run += fragment.text();
        containsPosition |=
            fragment.position() <= position && position <= fragment.position() + fragment.length();
    }
    return containsPosition ? run : QString();
}

bool holdsLinks(const QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                return true;
            }
        }
    }
    return false;
}

// Opens a clicked link; when its visible text reads as the address of another host, only after the
// user agreed to go to the real one.
QCoro::Task<void> openLink(QPointer<QWidget> context, QUrl url, QString shownText)
{
    const QString target = url.toString();
    const QString shownHost = addressHostOf(shownText);
    const QString host = url.host().toLower();
    if (!shownHost.isEmpty() && core::isHttpsUrl(target) && shownHost != host) {
        const std::optional<bool> agreed = co_await showConfirmDialog(
            context, QStringLiteral("打开"),
            QStringLiteral("链接显示为 %1，实际将打开：\n%2").arg(shownText.trimmed(), target),
            QStringLiteral("即将打开 %1").arg(host));
        if (!agreed.value_or(false)) {
            co_return;
        }
    }
    co_await core::openExternalLink(target);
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

bool MarkdownBrowser::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The real address, whatever the link's text says; as plain text, never as markup.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString href = anchorAt(help->pos());
        if (href.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(),
                               Qt::convertFromPlainText(QUrl(href).toString(), Qt::WhiteSpaceNoWrap),
                               viewport());
        }
        return true;
    }
    const bool painted = QTextBrowser::viewportEvent(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
        painter.translate(-scrolled);
        paintBullets(painter, document(),
                     QRectF(static_cast<QPaintEvent*>(event)->rect()).translated(scrolled),
                     palette().color(QPalette::Text));
    }
    return painted;
}

void MarkdownBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QString href = anchorAt(at);
    m_activatedLinkText =
        href.isEmpty() ? QString() : linkTextAt(document(), cursorForPosition(at).position(), href);
    QTextBrowser::mouseReleaseEvent(event);
}

bool MarkdownBrowser::selectEdgeLink(bool first)
{
    if (!holdsLinks(document())) {
        return false;
    }
    QTextCursor cursor(document());
    cursor.movePosition(first ? QTextCursor::Start : QTextCursor::End);
    setTextCursor(cursor);
    return QTextBrowser::focusNextPrevChild(first);
}

void MarkdownBrowser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A link reached with the keyboard is the selection.
        m_activatedLinkText = textCursor().selectedText();
    }
    QTextBrowser::keyPressEvent(event);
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
        platform::detach(QStringLiteral("markdown_view"),
                         openLink(QPointer<QWidget>(this), url, m_browser->activatedLinkText()));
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

void MarkdownView::setGrowingData(const QString& data)
{
    if (data == m_data) {
        return;
    }
    if (insertGrowth(data)) {
        m_data = data;
        return;
    }
    m_data = data;
    render();
}

bool MarkdownView::insertGrowth(const QString& data)
{
    const qsizetype kept = m_data.size() - 1;
    if (kept < 1 || data.size() <= m_data.size() || data.back() != m_data.back() ||
        QStringView(data).first(kept) != QStringView(m_data).first(kept)) {
        return false;
    }
    const QStringView added = QStringView(data).mid(kept, data.size() - m_data.size());
    if (!isPlainGrowth(QStringView(m_data).first(kept), added)) {
        return false;
    }
    // The marker must be the document's last character (the one before its closing paragraph
    // separator), in plain text: not in a link, not an image.
    QTextDocument* document = m_browser->document();
    const int end = document->characterCount() - 1;
    if (end < 2 || document->characterAt(end - 1) != m_data.back()) {
        return false;
    }
    QTextCursor cursor(document);
    cursor.setPosition(end);
    const QTextCharFormat format = cursor.charFormat();
    if (format.isAnchor() || format.isImageFormat()) {
        return false;
    }
    cursor.setPosition(end - 1);
    cursor.insertText(added.toString(), format);
    return true;
}

const QTextDocument* MarkdownView::document() const
{
    return m_browser->document();
}

void MarkdownView::applyStyle()
{
    const AppTheme& theme = appThemeOf(this);
    m_styledWith = &theme;
    const QColor text = m_textColor.value_or(theme.scheme.onSurface);
    m_style = MarkdownHtmlStyle{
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
        paintAppIcon(painter, QRectF(0, 0, 32, 32), AppIcon::image, m_style.placeholder);
    }
    icon.setDevicePixelRatio(2.0);
    m_browser->setPlaceholderIcon(icon);

    QTextDocument* document = m_browser->document();
    document->setDefaultFont(theme.font(15));
    document->setDefaultStyleSheet(markdownStyleSheet(m_style));
}

void MarkdownView::render()
{
    ++m_renderCount;
    // A view made before it was put into its window takes the window's theme once it is there.
    if (&appThemeOf(this) != m_styledWith) {
        applyStyle();
    }
    const QString text = stripLeadingHtmlComments(m_data);
    MarkdownLayoutMeasure measure;
    const QString html = renderMarkdownHtml(text, m_style, measure);
    m_plain = !fitsRichLayout(measure);
    if (m_plain) {
        showPlain(text);
    } else {
        m_browser->setHtml(html);
        applyHeadingSizes(m_browser->document());
        takeOverBullets(m_browser->document());
    }
    applyReadingStop();
    fitHeight();
}

namespace {

// The keys that move through a text to read scroll the area round it, wherever in it the focus is.
class ReadingKeys : public QObject {
public:
    explicit ReadingKeys(QScrollArea* area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool shift = modifiers == Qt::ShiftModifier;
        if (modifiers != Qt::NoModifier && !(shift && key->key() == Qt::Key_Space)) {
            return QObject::eventFilter(watched, event);
        }
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        switch (key->key()) {
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_Space:
            action = shift ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Down:
            action = QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_Up:
            action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        m_area->verticalScrollBar()->triggerAction(action);
        return true;
    }

private:
    QScrollArea* m_area;
};

} // namespace

void MarkdownView::readInside(QScrollArea* area)
{
    m_readingArea = area;
    area->setFocusPolicy(Qt::StrongFocus);
    auto* keys = new ReadingKeys(area);
    area->installEventFilter(keys);
    m_browser->installEventFilter(keys);
    // A link reached by Tab is brought into view (the area only shows part of the text it holds),
    // once the area has done its own scrolling to the focus.
    connect(m_browser, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_browser->hasFocus()) {
            QTimer::singleShot(0, this, [this] { showCursorInArea(); });
        }
    });
    m_browser->installEventFilter(this);
    applyReadingStop();
}

void MarkdownView::showCursorInArea()
{
    if (!m_readingArea || !m_browser->hasFocus() || m_readingArea->widget() == nullptr) {
        return;
    }
    const QRect cursor = m_browser->cursorRect();
    const QPoint at = m_browser->viewport()->mapTo(m_readingArea->widget(), cursor.center());
    m_readingArea->ensureVisible(at.x(), at.y(), 0, cursor.height() * 2);
}

bool MarkdownView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_browser && m_readingArea &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The text holds the focus for its links: the ring goes round what shows of the text (the
        // link is marked by its selection), not round the whole text, most of it out of sight.
        const auto* focus = static_cast<QFocusEvent*>(event);
        const bool byTab = focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason;
        if (event->type() == QEvent::FocusIn) {
            FocusRing::showOn(m_browser, false);
            if (byTab) {
                FocusRing::showOn(m_readingArea, true);
                // Tab into the text goes to its first link (Shift+Tab to its last), never to a
                // stop of the text itself: the area round it is that.
                const bool forward = focus->reason() == Qt::TabFocusReason;
                QTimer::singleShot(0, this, [this, forward] {
                    if (m_browser->hasFocus() && !m_browser->textCursor().charFormat().isAnchor()) {
                        m_browser->selectEdgeLink(forward);
                    }
                    showCursorInArea();
                });
            }
        } else if (QApplication::focusWidget() != m_readingArea) {
            FocusRing::showOn(m_readingArea, false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MarkdownView::applyReadingStop()
{
    if (m_readingArea) {
        // Without links the text is no stop of its own: the area round it is, and scrolls. A click
        // still puts the focus into it (to select, to copy).
        m_browser->setFocusPolicy(holdsLinks(m_browser->document()) ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void MarkdownView::showPlain(const QString& text)
{
    QTextDocument* document = m_browser->document();
    document->clear();
    QTextCharFormat note;
    note.setForeground(m_style.quote);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("内容过长或结构过于复杂，以下以纯文本显示"), note);
    cursor.insertBlock();
    // The whole text: a plain layout costs little more than its length.
    cursor.insertText(text, QTextCharFormat());
    cursor.endEditBlock();
}

void MarkdownView::fitHeight()
{
    const int height = static_cast<int>(std::ceil(m_browser->document()->size().height()));
    if (m_browser->minimumHeight() != height || m_browser->maximumHeight() != height) {
        m_browser->setFixedHeight(height);
    }
}

} // namespace norvale::kit
