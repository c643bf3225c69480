// Zeroed storage that a run normally never touches (the crash report's buffers, the
// alternate signal stack), laid out after all other zeroed data: the variables a run does
// touch then lie together on a few pages instead of on both sides of it.
// Backends implement: nothing; neutral, header only.
#pragma once

#if defined(__ELF__) && defined(__x86_64__) && !defined(__clang__)
// The large-data section, which the x86-64 link places after .bss. (Clang would make a
// section of that name hold file bytes instead of zeroed memory.)
#define RAVIRIZ_COLD_STORAGE __attribute__((section(".lbss")))
#else
#define RAVIRIZ_COLD_STORAGE
#endif
