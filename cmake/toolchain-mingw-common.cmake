# Shared part of the two mingw-w64 toolchains; the including file sets RAVIRIZ_MINGW_TRIPLET
# and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: std::thread and std::mutex are complete there.
set(CMAKE_C_COMPILER ${RAVIRIZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAVIRIZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RAVIRIZ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RAVIRIZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in statically, so the program and the stand-in DLL need no runtime DLL
# beside them. Executables are GUI programs entered through wWinMain.
set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime} -mwindows -municode")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")
# CMake's compiler checks link a plain main(), which a wWinMain build refuses.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The unit tests need GoogleTest for the host; the Windows build carries only the program,
# the stand-in DLL and the few Windows helpers of the Wine tests.
set(RAVIRIZ_BUILD_TESTS OFF CACHE BOOL "Build the test suites" FORCE)
