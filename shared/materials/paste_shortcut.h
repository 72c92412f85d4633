#pragma once

// Turns Ctrl+V on a page into a paste action: wraps the page, takes the keyboard focus when first
// shown, and sees the key events its focused descendants leave unhandled. Ctrl+V is consumed and
// `onPaste` called unless the focus is in an editable text field, where the text paste happens.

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

    // Whether `widget` is a text field that takes typing.
    static bool isEditableTextField(const QWidget* widget);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_onPaste;
    bool m_enabled = true;
    bool m_focusTaken = false;
};

} // namespace norvale::shared
