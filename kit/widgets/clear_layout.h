#pragma once

class QLayout;

namespace norvale::kit {

// Takes every item out of `layout` and deletes it; each item's widget is hidden at once and deleted
// once control returns to the event loop (it may be running the click that led here). A nested
// layout is deleted as an item: the widgets inside it stay.
void clearLayout(QLayout* layout);

} // namespace norvale::kit
