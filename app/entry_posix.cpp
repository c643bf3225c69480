// The POSIX process entry: the runtime's first step, then the program.
#include <csignal>

#include "app/program.h"
#include "platform/process.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  // A file size limit then makes a write fail, as a full disk does, instead of ending
  // the process before it could give the unfinished result file up.
  std::signal(SIGXFSZ, SIG_IGN);
  plat::CaptureArguments(argc, argv);
  // The ANSI code page is the locale's as the program starts, as a Windows process's is
  // the system's: fixed before any library it loads could change the environment.
  plat::AnsiCodePage();
  // The values, a password among them, stay in the captured copy only, and from the next
  // step on in the process command line only.
  plat::WipeArguments(argc, argv);
  SetProcessCommandLineFromArguments();
  return RunWithUnits();
}
