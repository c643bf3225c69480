# A Wine module: ELF code for Wine's Unix side, built by Wine's compiler drivers, which
# add Windows' headers and conventions and turn a .spec file into the module's exports.
# Only the module is built (RAVIRIZ_WINELIB); the including file sets RAVIRIZ_WINELIB_FLAGS.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER /usr/lib/wine/winegcc)
set(CMAKE_CXX_COMPILER /usr/lib/wine/wineg++)
set(CMAKE_C_FLAGS_INIT "${RAVIRIZ_WINELIB_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${RAVIRIZ_WINELIB_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${RAVIRIZ_WINELIB_FLAGS}")
# The drivers' executables are a loader script and a library: compiler checks stop at a
# static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(RAVIRIZ_WINELIB ON CACHE BOOL "Build only the NetworkManager library as a Wine module" FORCE)
