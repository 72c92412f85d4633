// libFuzzer harness of the Markdown renderer: any text renders without a memory fault, the HTML it
// gives closes every tag it opens, in order, and a text the view would lay out rich is laid out in
// a time that grows no faster than its length (1 s for 1 MiB in a Release build; the sanitizers of
// this build are given ten times that). Built and run by scripts/fuzz-markdown.sh, not by the
// normal build.
#include "kit/widgets/markdown_html.h"
#include "support/html_balance.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace norvale::kit {

// The kit's own version needs the widget theme; a colour's text does not matter here.
QString cssColor(const QColor& color)
{
    return color.isValid() ? QStringLiteral("#000000") : QStringLiteral("transparent");
}

} // namespace norvale::kit

namespace {

// A fixed allowance for the document's own set-up (and a busy machine), then the time a byte of
// text may take.
constexpr qint64 kLayoutBaseMs = 250;
constexpr double kLayoutMsPerByte = 10.0 * 1000.0 / (1 << 20);

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // The font database is read by the first layout; that is not the text's cost.
    QTextDocument warmUp;
    warmUp.setHtml(QStringLiteral("<p><b>a</b> 会议</p>"));
    warmUp.size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvale::kit;
    const QString markdown =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MarkdownLayoutMeasure measure;
    const MarkdownHtmlStyle style{};
    const QString html = renderMarkdownHtml(stripLeadingHtmlComments(markdown), style, measure);
    const QString problem = norvale::test::htmlBalanceProblem(html);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "unbalanced HTML: %s\n%s\n", qPrintable(problem), qPrintable(html));
        std::abort();
    }
    if (!fitsRichLayout(measure)) {
        return 0; // shown as plain text
    }
    // The first text of a script also reads its fallback font, once for the process; a time over the
    // allowance counts only when a second layout takes as long.
    const auto allowed = kLayoutBaseMs + static_cast<qint64>(kLayoutMsPerByte * static_cast<double>(size));
    qint64 elapsed = 0;
    qreal height = 0;
    for (int attempt = 0; attempt < 2 && (attempt == 0 || elapsed > allowed); ++attempt) {
        // As the view reads it: the style sheet, the HTML, and the layout at the width of a page.
        QElapsedTimer timer;
        timer.start();
        QTextDocument document;
        document.setDefaultStyleSheet(markdownStyleSheet(style));
        document.setHtml(html);
        document.setTextWidth(800);
        height = document.size().height();
        elapsed = timer.elapsed();
    }
    if (elapsed > allowed) {
        std::fprintf(stderr, "laying out %zu bytes took %lld ms (allowed %lld ms, height %.0f)\n", size,
                     static_cast<long long>(elapsed), static_cast<long long>(allowed), height);
        std::abort();
    }
    return 0;
}
