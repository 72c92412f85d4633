#pragma once

// For tests of the pages that open a file dialog: the dialog on screen, and the window the pages
// take as their host while a test runs.

#include "kit/app_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

namespace norvale::test {

// The file dialog shown on screen, or nullptr.
inline QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The file dialog shown on screen, checked to be on `window` and modal to it; nullptr when none is
// shown.
inline QFileDialog* fileDialogShownOn(QWidget* window)
{
    QFileDialog* dialog = shownFileDialog();
    if (dialog != nullptr) {
        EXPECT_EQ(dialog->parentWidget(), window);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    }
    return dialog;
}

// Registers `window` as the program's host window for the life of the object.
struct ScopedAppHost {
    explicit ScopedAppHost(QWidget* window) { kit::registerAppHost(window); }
    ~ScopedAppHost() { kit::registerAppHost(nullptr); }
    ScopedAppHost(const ScopedAppHost&) = delete;
    ScopedAppHost& operator=(const ScopedAppHost&) = delete;
};

} // namespace norvale::test
