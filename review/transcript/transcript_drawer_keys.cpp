/*
 * Binds keys on the page to the drawer's find bar and undo. The bindings hold a guarded pointer,
 * so once the drawer is gone the find and undo keys do nothing, while Escape still reaches the
 * page's own handler.
 */
#include "review/transcript/transcript_drawer_keys.h"

#include "review/transcript/transcript_drawer.h"

#include <QPointer>
#include <QShortcut>

namespace norvale::review {

void installTranscriptDrawerKeys(QWidget* page, TranscriptDrawer* drawer, std::function<void()> onEscape)
{
    QPointer<TranscriptDrawer> target(drawer);
    const auto bind = [page](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, page);
        // The keys work only while the page or a widget inside it has the focus, which leaves them
        // free for use elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, std::move(action));
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F)}) {
        bind(keys, [target] {
            if (target) {
                target->openFindBar();
            }
        });
    }
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::META | Qt::Key_Z)}) {
        bind(keys, [target] {
            if (target) {
                target->undoFromShortcut();
            }
        });
    }
    bind(QKeySequence(Qt::Key_Escape), [target, onEscape = std::move(onEscape)] {
        if (target && target->closeFindBar()) {
            return;
        }
        if (onEscape) {
            onEscape();
        }
    });
}

} // namespace norvale::review
