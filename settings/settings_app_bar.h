#pragma once

#include <QString>
#include <QWidget>

namespace norvale::settings {

// The bar above a settings page of its own: a back button keyed `backKey` that closes the page
// (or, when nothing is below it, goes to the general settings) and the title.
QWidget* createSettingsAppBar(const QString& title, const QString& backKey, QWidget* parent);

} // namespace norvale::settings
