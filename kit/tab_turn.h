#pragma once

class QWidget;

namespace norvale::kit {

// Qt puts a widget made after the window's others last in the Tab order, wherever it shows: the
// controls made inside `holder` once their content came (a list's rows, a card filled when its
// settings load) take their turn where `holder` stands instead, after the last control before it,
// in their own order. Call it each time such controls are made.
void takeTurnWhereHeld(QWidget* holder);

} // namespace norvale::kit
