/* Starts two command lines in turn, `pairs` times each, in one Wine session, and writes
   each run's wall time in milliseconds ("first <ms>" or "second <ms>", a line per run) to
   the output file. Which goes first alternates from pair to pair.
   Usage: wine_launcher <pairs> <output file> <first command line> <second command line> */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static double run(const char* command_line, LARGE_INTEGER frequency) {
  char line[4096];
  lstrcpynA(line, command_line, sizeof line);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0 ? (double)(end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart : -1;
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int pairs = atoi(argv[1]);
  FILE* out = fopen(argv[2], "w");
  if (!out) return 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < pairs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int which = (i + k) % 2; /* 0: first, 1: second */
      const double ms = run(argv[3 + which], frequency);
      if (ms < 0) return 1;
      fprintf(out, "%s %.3f\n", which == 0 ? "first" : "second", ms);
    }
  }
  return fclose(out) == 0 ? 0 : 1;
}
