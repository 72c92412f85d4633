#pragma once

namespace norvale::runner {

class EngineEmbedding;

// The program's main: console, COM for the thread as a single-threaded apartment, the engine
// project from the "data" folder with the command-line arguments, the main window "Norvale" at
// (10, 10) with 1440 by 900 logical units, then the message loop until the window is gone.
// Returns the exit code: the code of the quit message that ended the loop (0 after the window
// closed, the app's own when it ended the loop itself), 1 when the window or the engine could not
// start or the loop failed.
// The program's wWinMain calls it with the engine library's embedding.
int RunHostProgram(EngineEmbedding& embedding);

} // namespace norvale::runner
