// How functions cross a boundary with the system: the calling convention of its
// libraries, their callbacks and the program's entry, and the export of a library of
// ours (the stand-ins).
// Backends implement: nothing; neutral macros, one set per target.
#pragma once

#if defined(_WIN32)
// stdcall on 32-bit Windows (ignored on x86_64).
#define RZ_STDCALL __stdcall
#define RZ_EXPORT extern "C" __declspec(dllexport)
#else
#define RZ_STDCALL
#define RZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif
