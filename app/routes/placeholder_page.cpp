/*
 * Shows a centred title of location and page name, with one line below it for each argument. The
 * constructor stores title and arguments first, then has placeholderBody turn them into labels;
 * title() and argument() later answer from the stored values, not from the labels.
 */
#include "app/routes/placeholder_page.h"

#include "app/root/app_title_bar.h"
#include "kit/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::app {

namespace {

// The theme and colours are looked up through the parent, which therefore must not be null.
QWidget* placeholderBody(const QString& title, const PlaceholderArguments& arguments, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    // Equal stretches here and after the last line keep the text vertically centred for any number
    // of arguments.
    column->addStretch(1);
    QLabel* heading =
        kit::createPlainLabel(title, theme.font(18, QFont::DemiBold), theme.scheme.onSurface, body);
    heading->setObjectName(QStringLiteral("placeholder-title"));
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    for (const auto& [name, value] : arguments) {
        QLabel* line = kit::createPlainLabel(name + QStringLiteral(": ") + value, theme.font(13),
                                             kit::appColorsOf(parent).secondaryText, body);
        // The argument's name becomes part of the object name, so meetingId can be found as
        // placeholder-argument-meetingId.
        line->setObjectName(QStringLiteral("placeholder-argument-") + name);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addStretch(1);
    return body;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString& location, const QString& page, const QString& key,
                                 PlaceholderArguments arguments, bool withTitleBar, QWidget* parent)
    : QWidget(parent), m_title(location + QStringLiteral(" · ") + page), m_arguments(std::move(arguments))
{
    setObjectName(key);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (withTitleBar) {
        column->addWidget(new AppTitleBar(this));
    }
    // The body takes all the height left over, with or without the title bar.
    column->addWidget(placeholderBody(m_title, m_arguments, this), 1);
}

QString PlaceholderPage::title() const
{
    return m_title;
}

// Searches in list order, so the first of two equal names wins. An argument with an empty value is
// returned as an empty string; nullopt means the name is not there.
std::optional<QString> PlaceholderPage::argument(const QString& name) const
{
    for (const auto& [key, value] : m_arguments) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace norvale::app
