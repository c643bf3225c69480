# A unit library: every .cpp of the folder, so adding a file needs no list edit. DEPENDS
# names every library whose headers it includes (scripts/layers.py holds which folders
# may); the source root comes with the platform seam's library.
function(raviriz_unit_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# Seconds a test may run before ctest ends it as failed: a hang fails fast instead of
# holding the run for ctest's default of 25 minutes. The slowest test takes a few seconds.
set(RAVIRIZ_TEST_TIMEOUT 60)

# Registers a GoogleTest executable's tests with ctest one by one, each under the timeout;
# further arguments are gtest_discover_tests properties (PROPERTIES LABELS ...).
function(raviriz_discover_gtests target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${RAVIRIZ_TEST_TIMEOUT} ${ARG_PROPERTIES})
endfunction()

# One GoogleTest executable, registered with ctest test by test; it links the platform's
# test controls (platform/seams.h).
function(raviriz_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} rz_test_controls GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  raviriz_discover_gtests(${target})
endfunction()

# Labels every test of the calling folder "tsan" and collects the folder's programs into
# the target tsan_tests, so that the ThreadSanitizer stage builds only what it runs.
# Call it after the folder's targets are defined.
function(raviriz_tsan_folder)
  set_property(DIRECTORY APPEND PROPERTY LABELS tsan)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set_property(GLOBAL APPEND PROPERTY RAVIRIZ_TSAN_TARGETS ${targets})
endfunction()

# A stand-in for a library the program loads at run time: a shared library built from
# SOURCES with the compile definitions DEFINITIONS, exporting its entry points only. On
# Windows it is named OUTPUT_NAME plus WINDOWS_SUFFIX, with undecorated names for its
# stdcall exports; elsewhere GCC builds it without STB_GNU_UNIQUE symbols, so that it
# really unloads at dlclose.
function(raviriz_standin_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;WINDOWS_SUFFIX" "SOURCES;DEFINITIONS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${ARG_WINDOWS_SUFFIX})
    target_link_options(${target} PRIVATE -Wl,--kill-at -static)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# Holds a run-first list (the functions the link puts first, by their names) against the
# program `target` at every link of it (cmake/check_run_first.cmake). Only a program built
# as the list is made (Release with -Os, GCC, no sanitizer: the release preset) makes the
# same names: there a listed name the program lacks is a warning, and fails the build
# where RAVIRIZ_STRICT_RUN_FIRST asks for it; any other build makes other names, and gets
# one line about it.
function(raviriz_hold_run_first target list)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_FLAGS_RELEASE MATCHES "-Os" AND
     CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT RAVIRIZ_SANITIZE)
    if(RAVIRIZ_STRICT_RUN_FIRST)
      set(mode FAIL)
    else()
      set(mode WARN)
    endif()
  else()
    set(mode NOTE)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAM=$<TARGET_FILE:${target}> -DLIST=${list}
            -DMODE=${mode} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_run_first.cmake
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
endfunction()
