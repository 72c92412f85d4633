#pragma once

// Turns Ctrl+V on a page into a paste action: wraps the page, takes the keyboard focus when first
// shown, and sees the key events its focused descendants leave unhandled. Ctrl+V is consumed and
// `onPaste` called unless the focus is in an editable text field, where the text paste happens.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace norvale::shared {

class PasteShortcut : public QWidget {
    Q_OBJECT
public:
    PasteShortcut(std::function<void()> onPaste, QWidget* parent = nullptr);

    void setEnabledPaste(bool enabled) { m_enabled = enabled; }
    // Puts `child` inside, filling the wrapper.
    void setChild(QWidget* child);

    // Ctrl+V in any of `fields` adds the screenshot too when the clipboard holds an image and no
    // text (which the field would paste): a form that opens with the focus in its first field.
    void pasteImagesFrom(const QList<QWidget*>& fields);

    // Whether `widget` is a text field that takes typing.
    static bool isEditableTextField(const QWidget* widget);

    // Whether the system clipboard holds an image and no text.
    static bool clipboardHoldsOnlyAnImage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_onPaste;
    bool m_enabled = true;
    bool m_focusTaken = false;
    QList<QPointer<QObject>> m_imageFields;
};

} // namespace norvale::shared
