#pragma once

class QWidget;

namespace norvale::platform {

// Marks `field` as where the focus goes when the page holding it opens (a form's first field).
void markStartFocus(QWidget* field);

} // namespace norvale::platform
