/*
 * Drains what a page has produced into string lists: snack bars by reading and hiding the current
 * one in turn, usage events by parsing recorded call texts. Both reads consume their source.
 */
#include "support/page_feedback.h"

#include "kit/app_snack_bar.h"
#include "support/harness.h"

namespace norvale::test {

QStringList takeSnackBars(QWidget* window, SnackBarText text)
{
    QStringList shown;
    auto* messenger = kit::SnackBarMessenger::of(window);
    // The limit of 20 ends the loop even if new bars keep appearing.
    for (int guard = 0; guard < 20 && messenger->current(); ++guard) {
        const QString message = messenger->current()->message();
        // The kind is what follows the first dot of the type's text: "x.success" gives "success".
        shown << (text == SnackBarText::message
                      ? message
                      : kit::appSnackBarTypeText(messenger->current()->type()).section(QLatin1Char('.'), 1) +
                            QStringLiteral(": ") + message);
        messenger->hideCurrent();
        drainEvents();
    }
    return shown;
}

QStringList takeUsageEvents(QStringList& calls, UsageEventText text)
{
    // A recorded call reads "telemetryTrack(<api>, <name>, [<props>], <flag>)".
    const QString prefix = QStringLiteral("telemetryTrack(");
    QStringList events;
    for (const QString& call : calls) {
        if (!call.startsWith(prefix)) {
            continue;
        }
        const QString arguments = call.mid(prefix.size());
        if (text == UsageEventText::nameAndProps) {
            // Split at ", ", the arguments "api, import_started, [source=file], true)" have the
            // name in field 1 and the properties in field 2, so this gives "import_started,
            // [source=file]".
            events << arguments.section(QStringLiteral(", "), 1, 2);
            continue;
        }
        const QString name = arguments.section(QStringLiteral(", "), 1, 1);
        const QString props = arguments.section(QStringLiteral(", "), 2, 2);
        events << (props == QStringLiteral("[]") ? name : name + QStringLiteral(", ") + props);
    }
    calls.clear();
    return events;
}

} // namespace norvale::test
