/*
 * Writes text through whichever clipboard a process-wide pointer names, or through a Qt backend
 * while that pointer is null, and turns a write that did not take into a ClipboardError.
 */
#include "platform/desktop/text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

namespace norvale::platform {

namespace {

TextClipboard*& clipboardSlot()
{
    static TextClipboard* current = nullptr;
    return current;
}

} // namespace

TextClipboard& textClipboard()
{
    static QtTextClipboard qtClipboard;
    TextClipboard* current = clipboardSlot();
    return current != nullptr ? *current : qtClipboard;
}

TextClipboard* setTextClipboard(TextClipboard* replacement)
{
    return std::exchange(clipboardSlot(), replacement);
}

void QtTextClipboard::setText(const QString& text)
{
    // Checked first, because QGuiApplication::clipboard() needs a GUI application; a console
    // program, or no application at all, ends here.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw ClipboardError("no clipboard: the application has no GUI");
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        throw ClipboardError("no clipboard");
    }
    clipboard->setText(text, QClipboard::Clipboard);
    // QClipboard reports nothing itself; a platform that did not take the text still gives
    // back what it held before.
    if (clipboard->text(QClipboard::Clipboard) != text) {
        throw ClipboardError("the clipboard did not take the text");
    }
}

void FakeTextClipboard::setText(const QString& text)
{
    // A refused text is not added to texts, and failure stays set until the test clears it.
    if (failure) {
        throw ClipboardError(failure->toStdString());
    }
    texts.append(text);
}

} // namespace norvale::platform
