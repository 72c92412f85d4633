/*
 * Shows the export popup as a coroutine: a fixed table of entries becomes menu actions, the menu
 * opens without blocking, and the coroutine suspends until one completer is answered. The answer
 * comes from a triggered action, or from the menu closing, which stands for no choice. Which
 * actions are enabled is read before the popup and again on every callback of the optional watch.
 * After the answer the menu is scheduled for deletion, unless it has already gone.
 */
#include "review/export/export_menu.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "platform/async/completer.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

namespace norvale::review {

namespace {

using Choice = std::optional<NoteExportChoice>;

struct Entry {
    const char* key;
    QString label;
    NoteExportChoice choice;
};

// Clips the menu to its rounded outline, so the corners stay clear where the window system draws
// no translucency.
class RoundedMask final : public QObject {
public:
    RoundedMask(QWidget* target, qreal radius) : QObject(target), m_target(target), m_radius(radius)
    {
        // The filter is also a child of the widget it watches, so it is destroyed with it and the
        // plain pointer kept here needs no guard.
        target->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The mask is made from the current rectangle, so it has to be rebuilt on each resize;
        // otherwise a grown menu would be cut to its old outline.
        if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(m_target->rect()), m_radius, m_radius);
            m_target->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
        // False lets the widget handle the event as usual.
        return false;
    }

private:
    QWidget* m_target;
    qreal m_radius;
};

} // namespace

QCoro::Task<std::optional<NoteExportChoice>>
pickExportTarget(QWidget* button, std::function<ExportMenuEnablement()> enablement,
                 ExportEnablementWatch watch)
{
    if (button == nullptr) {
        co_return std::nullopt;
    }
    const kit::AppColors& colors = kit::appColorsOf(button);
    // As a child of the button, the menu is destroyed with it, even while the coroutine is
    // waiting.
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("postmeeting-export-menu"));
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setMinimumWidth(208);
    new RoundedMask(menu, 12);
    menu->setStyleSheet(
        QStringLiteral(
            "QMenu { background: %1; border: 1px solid %2; border-radius: 12px; padding: 6px 0; }"
            "QMenu::item { min-height: 40px; max-height: 40px; padding: 0 16px 0 12px; color: %3; }"
            "QMenu::item:selected { background: %4; }"
            "QMenu::item:disabled { color: %5; }"
            "QMenu::icon { padding-left: 12px; }"
            "QMenu::separator { height: 1px; background: %2; margin: 4px 0; }")
            .arg(colors.white.name(), colors.border.name(), colors.text.name(), colors.subtleSurface.name(),
                 colors.secondaryText.name()));

    const Entry entries[] = {
        {"export-note-markdown",
         QStringLiteral("会议纪要 · Markdown (.md)"),
         {NoteFormat::markdown, core::NoteExportTarget::note}},
        {"export-note-word",
         QStringLiteral("会议纪要 · Word (.docx)"),
         {NoteFormat::word, core::NoteExportTarget::note}},
        {"export-transcript-markdown",
         QStringLiteral("转写原文 · Markdown (.md)"),
         {NoteFormat::markdown, core::NoteExportTarget::transcript}},
        {"export-transcript-word",
         QStringLiteral("转写原文 · Word (.docx)"),
         {NoteFormat::word, core::NoteExportTarget::transcript}},
    };

    platform::Completer<Choice> answer;
    QList<QPair<QAction*, bool>> enabledBy; // an entry and whether the transcript enables it
    for (const Entry& entry : entries) {
        const bool transcript = entry.choice.target == core::NoteExportTarget::transcript;
        // The separator goes before the first transcript entry. This relies on Markdown coming
        // first in the transcript group of the table.
        if (transcript && entry.choice.format == NoteFormat::markdown) {
            menu->addSeparator();
        }
        const kit::AppIcon icon = entry.choice.format == NoteFormat::word ? kit::AppIcon::tableChart
                                                                          : kit::AppIcon::documentOutline;
        QAction* action = menu->addAction(kit::appIcon(icon, colors.secondaryText, 18), entry.label);
        action->setObjectName(QString::fromLatin1(entry.key));
        enabledBy.append({action, transcript});
        const NoteExportChoice choice = entry.choice;
        QObject::connect(action, &QAction::triggered, menu, [answer, choice, menu]() mutable {
            // The choice is given before hiding, so a close handled during hide() finds the answer
            // already in place.
            answer.complete(Choice(choice));
            menu->hide();
        });
    }
    // Captures copies, so the watch can keep calling it after this code has moved on. The action
    // pointers inside are valid only while the menu lives, hence the menu is the watch's context.
    const auto applyEnablement = [enabledBy, enablement] {
        const ExportMenuEnablement enabled = enablement();
        for (const auto& [action, transcript] : enabledBy) {
            action->setEnabled(transcript ? enabled.transcript : enabled.minutes);
        }
    };
    applyEnablement();
    if (watch) {
        watch(menu, applyEnablement);
    }
    kit::answerWhenMenuCloses(menu, answer, Choice());

    const QPointer<QMenu> guard(menu);
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 6)));
    const Choice result = co_await answer.wait();
    // The guard is null when the button took the menu with it during the wait. Deletion is
    // deferred because the coroutine may resume from inside one of the menu's own signals.
    if (guard) {
        guard->deleteLater();
    }
    co_return result;
}

} // namespace norvale::review
