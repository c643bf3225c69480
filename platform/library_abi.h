// How functions cross a boundary with the system: the calling convention of its
// libraries, their callbacks and the program's entry, and the export of a library of
// ours (the stand-ins).
// Backends implement: nothing; neutral macros, one set per target.
#pragma once

#if defined(__WINE__)
// A Wine module (an ELF library built with winegcc): Windows' calling convention, part of
// the function's type (the module's i386 build realigns the stack itself: Windows code
// keeps only 4 bytes); its exports are named in the module's .spec file.
#if defined(__i386__)
#define RZ_STDCALL __attribute__((__stdcall__))
#else
#define RZ_STDCALL __attribute__((ms_abi))
#endif
#define RZ_EXPORT extern "C"
#elif defined(_WIN32)
// stdcall on 32-bit Windows (ignored on x86_64).
#define RZ_STDCALL __stdcall
#define RZ_EXPORT extern "C" __declspec(dllexport)
#else
#define RZ_STDCALL
#define RZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif
