#include "kit/app_style.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>

namespace norvale::kit {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void useAppStyle()
{
    // Asked only once the style exists: asking before would make the system's style.
    static QPointer<AppStyle> made;
    if ((made && QApplication::style() == made) ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    auto* style = new AppStyle;
    made = style;
    QApplication::setStyle(style);
    // The system's colours (Windows' own) would otherwise fill the roles the kit's theme leaves.
    QApplication::setPalette(style->standardPalette());
}

} // namespace norvale::kit
