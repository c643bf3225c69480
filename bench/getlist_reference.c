/* The least a "/GETLIST" run must do: create the result file and write its bytes.
   Usage: getlist_reference <result path> <bytes>. The yardstick of program_bench.sh. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 1;
  size_t size = strlen(argv[2]);
  int ok = write(fd, argv[2], size) == (ssize_t)size;
  return close(fd) == 0 && ok ? 0 : 1;
}
