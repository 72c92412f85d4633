/*
 * Raises the accessibility events that make a screen reader speak. An alert is sent straight from
 * the widget that appeared, while free text goes through a tiny child widget of the window, made
 * on first use and then found again. The text is stored in that child, its accessible interface
 * hands it out as the name, and hide, rename and show events follow.
 */
#include "kit/announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

namespace norvale::kit {

namespace {

// A point in the window's corner that takes no input and draws nothing: what a screen reader reads
// as the window's notifications.
class Announcer final : public QWidget {
public:
    explicit Announcer(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("app-announcer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        show();
    }

    QString text;
};

class AnnouncerAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // Read from the widget at each query, so a new text needs no new interface.
        return kind == QAccessible::Name ? static_cast<Announcer*>(widget())->text : QString();
    }
};

QAccessibleInterface* announcerFactory(const QString& /*className*/, QObject* object)
{
    // Announcer has no Q_OBJECT, so its class name reads as QWidget and only the cast tells it
    // apart. Null leaves every other object to Qt's other factories.
    if (auto* announcer = dynamic_cast<Announcer*>(object)) {
        return new AnnouncerAccessible(announcer);
    }
    return nullptr;
}

Announcer* announcerOf(QWidget* window)
{
    // Installed once, before the first Announcer is made below, so that no announcer is given a
    // plain widget's interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&announcerFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    for (QObject* child : window->children()) {
        if (auto* announcer = dynamic_cast<Announcer*>(child)) {
            return announcer;
        }
    }
    return new Announcer(window);
}

} // namespace

void announceAlert(QWidget* line)
{
    if (line == nullptr) {
        return;
    }
    QAccessibleEvent event(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void announceNotification(QWidget* context, const QString& text)
{
    if (context == nullptr || text.isEmpty()) {
        return;
    }
    Announcer* announcer = announcerOf(context->window());
    // Set before the events, since a reader may ask for the name while it handles them.
    announcer->text = text;
    // Shown again: a reader reads a notification that appears.
    QAccessibleEvent hidden(announcer, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent renamed(announcer, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace norvale::kit
