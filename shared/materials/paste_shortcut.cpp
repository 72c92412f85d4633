/*
 * Ctrl+V reaches the paste action by two routes. Key presses that a focused descendant leaves
 * unhandled bubble up to keyPressEvent, while an event filter sees the keys of the registered
 * fields before those fields do. Both routes do nothing while pasting is disabled. Taking the
 * focus on the first show gives the page a focus widget, without which no key press would arrive
 * here.
 */
#include "shared/materials/paste_shortcut.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::shared {

PasteShortcut::PasteShortcut(std::function<void()> onPaste, QWidget* parent)
    : QWidget(parent), m_onPaste(std::move(onPaste))
{
    // Takes the focus when shown and on a click in an empty part; never a Tab stop of its own
    // (nothing would show it has the focus). Ctrl+V on a button inside reaches it all the same.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PasteShortcut::setChild(QWidget* child)
{
    layout()->addWidget(child);
}

// A null widget fails each cast and gives false, so having no focus widget counts as not typing.
bool PasteShortcut::isEditableTextField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

// Null and already registered fields are skipped. The list holds QPointers, so a field destroyed
// later leaves a null entry and no dangling pointer.
void PasteShortcut::pasteImagesFrom(const QList<QWidget*>& fields)
{
    for (QWidget* field : fields) {
        if (field != nullptr && !m_imageFields.contains(field)) {
            m_imageFields << field;
            field->installEventFilter(this);
        }
    }
}

// A text format with empty content does not count as text. The format list is searched as well,
// for an image offered only under its own type, such as image/png.
bool PasteShortcut::clipboardHoldsOnlyAnImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || (data->hasText() && !data->text().isEmpty())) {
        return false;
    }
    if (data->hasImage()) {
        return true;
    }
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(),
                       [](const QString& format) { return format.startsWith(QLatin1String("image/")); });
}

bool PasteShortcut::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before KeyPress. Accepting the first keeps a shortcut elsewhere
    // from taking the key, and the callback runs only on the second, so one press pastes once.
    // Returning true keeps the field from handling the key itself.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        m_imageFields.contains(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) && m_enabled && clipboardHoldsOnlyAnImage()) {
            event->accept();
            if (event->type() == QEvent::KeyPress && m_onPaste) {
                m_onPaste();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PasteShortcut::keyPressEvent(QKeyEvent* event)
{
    const bool ctrlV = event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier);
    // The focus widget is asked because an event that bubbled up does not say which descendant it
    // came from.
    if (ctrlV && m_enabled && !isEditableTextField(QApplication::focusWidget())) {
        event->accept();
        if (m_onPaste) {
            m_onPaste();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void PasteShortcut::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus, so a page hidden and shown again does not pull it away
    // from a field.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace norvale::shared
