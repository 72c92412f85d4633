#pragma once

// A settings body or page in a themed window over the settings fixture, with the usage events and
// the snack bars it produced recorded.

#include "core/settings_test_support.h"
#include "core/usage_fake_core.h"
#include "kit/app_snack_bar.h"
#include "support/page_feedback.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QVBoxLayout>

namespace norvale::test {

class SettingsPageTest : public SettingsTest {
protected:
    SettingsPageTest()
    {
        core::setCoreApiHandle(ScopedFakePort::placeholderHandle());
        new QVBoxLayout(window.get());
    }
    ~SettingsPageTest() override
    {
        window.reset();
        drainEvents();
        core::setCoreApiHandle(std::nullopt);
    }

    // Adds `widget` to the window and lets it settle.
    template <typename T> T* show(T* widget)
    {
        window->layout()->addWidget(widget);
        drainEvents();
        return widget;
    }

    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }

    // The snack bars shown so far, oldest first; each is closed once read.
    QStringList snackBars() { return takeSnackBars(window.get()); }

    // The usage events sent so far, as "name, [props]", and forgets them.
    QStringList events() { return takeUsageEvents(core.calls); }

    FakeDirectCore core;
    std::unique_ptr<QWidget> window = themedWindow(1100, 900);
};

} // namespace norvale::test
