// The program in a window: the window front end's runner.
#pragma once

namespace mv {

// Runs the program in a window. Returns -1 without doing anything when no
// window can be opened and `required` is false (the caller then uses the
// terminal); with `required`, says why on standard error and returns 2.
// Otherwise the program's exit code, after the credit line it leaves on
// the screen has been printed on standard output.
int runWindowProgram(bool mute, bool required);

}  // namespace mv
