// The POSIX process entry: the runtime's first step, then the program.
#include "app/program.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  plat::CaptureCommandLine(argc, argv);
  return RunProgram();
}
