#pragma once

#include "kit/widgets/markdown_html.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QTextBrowser>
#include <QWidget>

#include <optional>

namespace norvale::kit {

struct AppTheme;

// The text browser inside MarkdownView: it loads no resource at all except the blocked-image icon,
// follows no link itself, shows a link's address as its tooltip and grows to the height of its text.
class MarkdownBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    void setPlaceholderIcon(const QImage& icon) { m_placeholderIcon = icon; }

    // The visible text of the link activated last, by a click or by the keyboard.
    QString activatedLinkText() const { return m_activatedLinkText; }

    // Selects the first link of the text (the last one unless `first`), as Tab into it would;
    // false when it holds none.
    bool selectEdgeLink(bool first);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_placeholderIcon;
    QString m_activatedLinkText;
};

// Renders Markdown that comes from outside (minutes, answers, legal texts) as selectable rich text:
// the GitHub dialect, raw HTML shown as text, leading HTML comments dropped, images replaced by a
// placeholder and never loaded, and links opened only through openExternalLink (https only). A
// link whose text reads as the address of another host than its target asks first.
// The view is as high as its text; put it into a scroll area where the text can be long.
// `accentColor` is the background of code; without it code takes the theme's code background.
// A text whose layout would hold up the window for long (measured by what it holds: table cells,
// the items of its longest list, spans, the longest block, its length) is shown whole as plain text
// instead, under a note that says so.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(const QString& data = QString(), std::optional<QColor> textColor = std::nullopt,
                          std::optional<QColor> accentColor = std::nullopt, QWidget* parent = nullptr);

    QString data() const { return m_data; }
    void setData(const QString& data);
    // Shows `data` like setData, for a text that grows while a marker stays its last character (a
    // streamed answer with its typing cursor). When what was put in before the marker is plain words
    // on the marker's line, words that cannot change how anything before them renders, they are
    // inserted into the rendered document; the text is only rendered whole otherwise.
    void setGrowingData(const QString& data);
    // How often the whole text was rendered (words inserted by setGrowingData do not count).
    int renderCount() const { return m_renderCount; }
    // Whether the text is shown as plain text because laying out its rich form would take too long.
    bool showsPlainText() const { return m_plain; }

    // The rendered document (for reading it, not for changing it).
    const QTextDocument* document() const;
    MarkdownBrowser* browser() const { return m_browser; }

    // Makes the view, the whole content of `area`, one text to read by keys: the area is its one
    // Tab stop (ringed round what shows of the text), where Page Up/Down, the arrows, Space and
    // Home/End scroll it, also after a click into the text. The text itself is reached by Tab only
    // when it holds links (Tab goes on from link to link, each scrolled into view); selecting and
    // copying by mouse stay as they are.
    void readInside(QScrollArea* area);

Q_SIGNALS:
    // A link was clicked; it is being opened through openExternalLink (after the question, when
    // its text names another host).
    void linkActivated(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyle();
    void render();
    void showPlain(const QString& text);
    bool insertGrowth(const QString& data);
    void fitHeight();
    void applyReadingStop();
    void showCursorInArea();

    QString m_data;
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_accentColor;
    MarkdownBrowser* m_browser;
    QPointer<QScrollArea> m_readingArea;
    MarkdownHtmlStyle m_style;
    const AppTheme* m_styledWith = nullptr;
    int m_renderCount = 0;
    bool m_plain = false;
};

} // namespace norvale::kit
