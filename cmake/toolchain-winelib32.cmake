# The Wine module for the shipped i686 program under 32-bit Wine: i386 code, linked with
# the i386 libsystemd. Windows code calls it with a stack aligned to 4 bytes only, where
# i386 Linux code expects 16: every function realigns what it needs.
set(RAVIRIZ_WINELIB_FLAGS "-m32 -mstackrealign")
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-winelib-common.cmake)
