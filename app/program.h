// The whole run of the program: its units around the program entry.
#pragma once

// Initialises the units in order, runs the entry, destroys the application's components
// and finalises the units in reverse order. The exit code is always 0: the host learns
// the outcome from the result file alone.
int RunProgram();
