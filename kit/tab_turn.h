#pragma once

class QWidget;

namespace norvale::kit {

// Qt puts a widget made after the window's others last in the Tab order, wherever it shows: the
// controls made inside `holder` once their content came (a list's rows, a card filled when its
// settings load) take their turn where `holder` stands instead, after the last control before it,
// in their own order. Call it each time such controls are made.
void takeTurnWhereHeld(QWidget* holder);

// The row that takes the focus of row `removed` once that row is gone and `count` rows are left:
// the one that came up into its place, else the one before; -1 when none is left.
int rowInPlaceOf(int removed, int count);

} // namespace norvale::kit
