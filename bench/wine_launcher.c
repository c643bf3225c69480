/* Starts each command line once per turn, in a fresh random order every turn, for
   `turns` turns in one Wine session, and writes each run's wall time in milliseconds
   ("<turn> <command index> <ms>", a line per run, the index counting from 0) to the
   output file. A run is faster after a run of a similar binary, so a fixed order would
   favour whichever command follows its look-alike.
   Usage: wine_launcher <turns> <output file> <command line>... (at most 8) */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#define MAX_COMMANDS 8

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

/* A random order of 0..count-1 (Fisher-Yates). */
static void shuffle(int* order, int count) {
  for (int i = 0; i < count; ++i) order[i] = i;
  for (int i = count - 1; i > 0; --i) {
    const int j = rand() % (i + 1);
    const int kept = order[i];
    order[i] = order[j];
    order[j] = kept;
  }
}

int main(int argc, char** argv) {
  const int count = argc - 3;
  if (count < 1 || count > MAX_COMMANDS) return 2;
  const int turns = atoi(argv[1]);
  FILE* out = fopen(argv[2], "w");
  if (!out) return 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  srand(GetTickCount());
  int order[MAX_COMMANDS];
  for (int turn = 0; turn < turns; ++turn) {
    shuffle(order, count);
    for (int k = 0; k < count; ++k) {
      const double ms = run(argv[3 + order[k]], frequency);
      if (ms < 0) return 1;
      fprintf(out, "%d %d %.3f\n", turn, order[k], ms);
    }
  }
  return fclose(out) == 0 ? 0 : 1;
}
