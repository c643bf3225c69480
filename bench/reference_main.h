/* The entry both yardsticks share, over their run(<result path>). Built as C++ (the
   floor), a call without the one argument throws, so that the C++ runtime's exception
   support is linked in and set up as the program's is. */
#pragma once
#ifdef __cplusplus
#include <stdexcept>

int main(int argc, char** argv) {
  try {
    if (argc != 2) throw std::invalid_argument("usage: <yardstick> <result path>");
    return run(argv[1]);
  } catch (const std::exception&) {
    return 2;
  }
}
#else
int main(int argc, char** argv) {
  return argc == 2 ? run(argv[1]) : 2;
}
#endif
