// The program's crash reporter: an unexpected error becomes one line on standard error
// and the process still ends with exit code 0, since the host reads only the result file.
#pragma once

#include <exception>

// Installs the reporter for exceptions that nothing else catches.
void InitializeCrashReport();
void FinalizeCrashReport();

// Reports the error as one line "raviriz32: <message>". The message is the exception's
// own text with line breaks and other control characters replaced, so the report stays
// one line; the program's exceptions never carry command-line values or credentials.
void ReportUnexpectedError(std::exception_ptr error);
