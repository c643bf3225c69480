# The Wine module for the x86_64 program under wine64.
set(RAVIRIZ_WINELIB_FLAGS "-m64")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-winelib-common.cmake)
