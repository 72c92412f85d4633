// libFuzzer harness of the Markdown renderer: any text renders without a memory fault, and the HTML
// it gives closes every tag it opens, in order. Built and run by scripts/fuzz-markdown.sh, not by
// the normal build.
#include "kit/widgets/markdown_html.h"
#include "support/html_balance.h"

#include <QColor>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString markdown =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString html = norvale::kit::renderMarkdownHtml(norvale::kit::stripLeadingHtmlComments(markdown),
                                                          norvale::kit::MarkdownHtmlStyle{});
    const QString problem = norvale::test::htmlBalanceProblem(html);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "unbalanced HTML: %s\n%s\n", qPrintable(problem), qPrintable(html));
        std::abort();
    }
    return 0;
}
