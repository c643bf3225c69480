/* What this machine charges a short-lived process for its units of work: a system call,
   a page fault, and the first touch of a page that is mapped already. A run of a few
   milliseconds is made of these more than of instructions, and their prices differ by
   machine: under a hypervisor that shadows page tables, the first touch of every page
   costs microseconds even when the kernel has mapped it. The benchmark prints them beside
   its counts, so that a ratio can be read against the machine it was measured on.
   Usage: unit_costs SCRATCH_FILE   (written, mapped and removed) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kPage = 4096, kPages = 256, kSyscalls = 20000 };
/* The span the kernel maps around a page fault of a file (fault_around_bytes): reading
   one byte per span makes every read a fault. */
enum { kFaultAround = 16 * kPage };

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static char* map(size_t bytes, int prot, int flags, int fd) {
  char* p = mmap(NULL, bytes, prot, flags, fd, 0);
  if (p == MAP_FAILED) {
    perror("unit_costs: mmap");
    exit(1);
  }
  return p;
}

/* Microseconds per page for reading (or writing) one byte every `stride` bytes. */
static double touch_us(char* p, size_t stride, int write) {
  volatile char* v = p;
  double start = now_us();
  for (size_t i = 0; i < kPages; i++) {
    if (write)
      v[i * stride] = 1;
    else
      (void)v[i * stride];
  }
  return (now_us() - start) / kPages;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: unit_costs SCRATCH_FILE\n");
    return 2;
  }
  const size_t page_bytes = (size_t)kPages * kPage;
  const size_t file_bytes = (size_t)kPages * kFaultAround;
  int fd = open(argv[1], O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, (off_t)file_bytes) != 0) {
    perror("unit_costs: scratch file");
    return 1;
  }
  unlink(argv[1]);
  /* Written once, so every page is in the page cache before it is timed. */
  char* fill = map(file_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd);
  for (size_t i = 0; i < file_bytes; i += kPage) fill[i] = 1;
  munmap(fill, file_bytes);

  double start = now_us();
  for (int i = 0; i < kSyscalls; i++) syscall(SYS_getppid);
  double syscall_us = (now_us() - start) / kSyscalls;

  double anon_fault =
      touch_us(map(page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1), kPage, 1);
  double file_fault = touch_us(map(file_bytes, PROT_READ, MAP_PRIVATE, fd), kFaultAround, 0);
  double file_touch =
      touch_us(map(page_bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd), kPage, 0);
  double anon_touch = touch_us(
      map(page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1),
      kPage, 1);
  printf(
      "machine: system call %.2f us; page fault %.1f us (file, read), %.1f us (anonymous, "
      "written); first touch of a page already mapped %.2f us (file, read), %.2f us "
      "(anonymous, written)\n",
      syscall_us, file_fault, anon_fault, file_touch, anon_touch);
  close(fd);
  return 0;
}
