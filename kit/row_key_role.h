#pragma once

#include <Qt>

namespace norvale::kit {

// The item-data role under which a model/view list keeps each row's key (a QString): a row is
// found by its key as a widget is found by its objectName. Models set it on every row they show.
inline constexpr int kRowKeyRole = Qt::UserRole + 1;

} // namespace norvale::kit
