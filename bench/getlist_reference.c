/* The work a "/GETLIST" run cannot do without, in plain C: load librasapi32.so from the
   program's own folder, enumerate the phone book into 100 records, convert the names
   from the ANSI code page (Windows-1252) to UTF-8, and write "List=" and the names
   joined by tabs, ended by CR LF, to the result file.
   Usage: getlist_reference <result path>. The yardstick of program_bench.sh.
   Built as C++ with GETLIST_FLOOR defined, it is the floor of program_bench.sh: the same
   work as the program must do it, the library unloaded once the result is written, and
   the C++ runtime linked in as the program links it (static, exceptions set up). No run
   of the program can cost less than that. */
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#define MAX_ENTRY_NAME 256
#define RECORDS 100

struct entry_name {
  uint32_t size;
  char name[MAX_ENTRY_NAME + 1];
};
typedef uint32_t (*enum_entries_t)(const char*, const char*, struct entry_name*, uint32_t*,
                                   uint32_t*);

/* Windows-1252 0x80..0x9F; the bytes it leaves undefined map to the C1 controls. */
static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

static size_t append_utf8(char* out, const char* ansi) {
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)ansi; *p; ++p) {
    unsigned c = *p >= 0x80 && *p < 0xA0 ? kHigh[*p - 0x80] : *p;
    if (c < 0x80) {
      out[n++] = (char)c;
    } else if (c < 0x800) {
      out[n++] = (char)(0xC0 | c >> 6);
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[n++] = (char)(0xE0 | c >> 12);
      out[n++] = (char)(0x80 | (c >> 6 & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    }
  }
  return n;
}

static int write_list(void* library, const char* result_path) {
  static struct entry_name records[RECORDS];
  static char text[RECORDS * (MAX_ENTRY_NAME * 3 + 1) + 8];
  enum_entries_t enum_entries = library ? (enum_entries_t)dlsym(library, "RasEnumEntriesA") : 0;
  if (!enum_entries) return 1;
  records[0].size = sizeof records[0];
  uint32_t bytes = sizeof records, count = 0;
  if (enum_entries(0, 0, records, &bytes, &count) != 0) return 1;
  size_t used = 0;
  memcpy(text, "List=", 5);
  used = 5;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text[used++] = '\t';
    used += append_utf8(text + used, records[i].name);
  }
  memcpy(text + used, "\r\n", 2);
  used += 2;
  int fd = open(result_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 1;
  int ok = write(fd, text, used) == (ssize_t)used;
  return close(fd) == 0 && ok ? 0 : 1;
}

static int run(const char* result_path) {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 32);
  if (length <= 0) return 1;
  path[length] = '\0';
  strcpy(strrchr(path, '/') + 1, "librasapi32.so");
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  int result = write_list(library, result_path);
#ifdef GETLIST_FLOOR
  if (library) dlclose(library);
#endif
  return result;
}

#include "reference_main.h"
