# Holds app/run_first.txt against the program just linked: every name listed must be a
# function the program defines, by its own symbol table (nm). A name that is not there
# (renamed, inlined, or made otherwise by another compiler: "...isra.0", "_GLOBAL__sub_I_")
# would silently leave its function out of the run-first section.
#   cmake -DNM=<nm> -DPROGRAM=<program> -DLIST=<run_first.txt> -DMODE=FAIL|WARN|NOTE -P this
# FAIL: a missing name fails the build and removes the program; WARN: it is a warning;
# NOTE: the program is built otherwise than the list was made: one line says so.
# (raviriz_hold_run_first in RavirizHelpers.cmake chooses.)
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${NM} --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "run_first: ${NM} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" defined "${symbols}")
list(TRANSFORM defined STRIP)
file(STRINGS ${LIST} listed)
set(missing)
foreach(name IN LISTS listed)
  if(NOT name IN_LIST defined)
    list(APPEND missing ${name})
  endif()
endforeach()
if(NOT missing)
  return()
endif()
list(LENGTH missing missing_count)
list(LENGTH listed listed_count)
if(MODE STREQUAL "NOTE")
  string(CONCAT note "run_first: not held against this build (built otherwise than the list "
         "was made: only the release preset's program is): ${missing_count} of "
         "${listed_count} names differ")
  message(STATUS "${note}")
  return()
endif()
list(JOIN missing "\n  " missing_text)
string(CONCAT text "run_first: ${missing_count} of the ${listed_count} names in app/run_first.txt "
       "not defined in ${PROGRAM}:\n  ${missing_text}\nThe functions they named now lie outside "
       "the run-first section. Write the list again: bash scripts/run_order.sh")
if(MODE STREQUAL "FAIL")
  file(REMOVE ${PROGRAM})
  message(FATAL_ERROR "${text}")
endif()
message(WARNING "${text}")
