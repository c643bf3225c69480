// The whole run of the program: the application between its units' start and stop.
#pragma once

// Initialises the units in order, runs the application, destroys the application's components
// and finalises the units in reverse order. The exit code is always 0: the host learns
// the outcome from the result file alone.
int RunWithUnits();

// The POSIX runtime's first step: the process command line rebuilt from the arguments the
// entry captured, by the rule of common/command_line_rule.h. Every copy that held the
// arguments is wiped. Nothing to do on Windows, which keeps the line itself.
void SetProcessCommandLineFromArguments();
