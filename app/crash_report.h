// The program's crash reporter, the first unit to start and the last to end. A crash, an
// exception that nothing catches or a freeze of the main thread ends the process with
// exit code 0 (the host waits for it and reads only the result file), with one line on
// standard error and a report file for support. No dialog is ever shown.
#pragma once

#include <exception>

// Reads the settings compiled into the program, installs the fault and terminate
// handlers and, when reports are enabled, starts the freeze watch.
void InitializeCrashReport();
void FinalizeCrashReport();

// Names the command switch that runs, for the reports. A string literal: it is read
// after a fault, from wherever the fault happens.
void NoteRunningCommand(const char16_t* commandSwitch);

// Reports an error that escaped the command, which the program survives: one line
// "raviriz32: <message>" on standard error and a report. The message is the exception's
// own text with line breaks and other control characters replaced, so the line stays one
// line; the program's exceptions never carry command-line values or credentials.
void ReportUnexpectedError(std::exception_ptr error);
