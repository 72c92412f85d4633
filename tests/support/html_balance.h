#pragma once

// Checks that every tag opened in a piece of HTML is closed, in order. Header-only and free of
// anything but Qt Core, so the Markdown fuzz harness can use it too.

#include <QString>

#include <vector>

namespace norvale::test {

// Empty when every opened tag is closed, innermost first, and no tag is closed that is not open;
// otherwise what went wrong first. Tags written as <x/> open nothing.
inline QString htmlBalanceProblem(const QString& html)
{
    std::vector<QString> open;
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1Char('<'), at)) >= 0) {
        const qsizetype end = html.indexOf(QLatin1Char('>'), at);
        if (end < 0) {
            return QStringLiteral("unterminated tag at %1").arg(at);
        }
        const QString tag = html.mid(at + 1, end - at - 1);
        at = end + 1;
        if (tag.endsWith(QLatin1Char('/'))) {
            continue;
        }
        const bool closing = tag.startsWith(QLatin1Char('/'));
        QString name = closing ? tag.mid(1) : tag;
        name = name.left(name.indexOf(QLatin1Char(' '))).toLower();
        if (!closing) {
            open.push_back(name);
        } else if (open.empty()) {
            return QStringLiteral("</%1> closes nothing").arg(name);
        } else if (open.back() != name) {
            return QStringLiteral("</%1> closes <%2>").arg(name, open.back());
        } else {
            open.pop_back();
        }
    }
    return open.empty() ? QString() : QStringLiteral("<%1> is never closed").arg(open.back());
}

} // namespace norvale::test
