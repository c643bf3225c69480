# Builds the program in run_first/ as the release preset builds (Release, -Os, GCC), once
# without RAVIRIZ_STRICT_RUN_FIRST and once with it: the listed name it lacks is a warning
# and the program is there; where strict, the build fails and leaves no program.
#   cmake -DSOURCE=<run_first> -DWORK=<folder> -DGENERATOR=<generator> -DCXX=<compiler> -P this
cmake_policy(VERSION 3.25)
set(missing "_Z15RenamedFunctionv")
foreach(strict OFF ON)
  set(build ${WORK}/strict-${strict})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_CXX_FLAGS_RELEASE=-Os -DRAVIRIZ_STRICT_RUN_FIRST=${strict}
    RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "strict ${strict}: the configuration failed:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${missing}" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "strict ${strict}: the build does not name ${missing}:\n${output}")
  endif()
  set(program ${build}/program)
  if(strict)
    if(built EQUAL 0 OR EXISTS ${program})
      message(FATAL_ERROR "strict: the stale list did not fail the build:\n${output}")
    endif()
  elseif(NOT built EQUAL 0 OR NOT EXISTS ${program} OR NOT output MATCHES "CMake Warning")
    message(FATAL_ERROR "not strict: a warning and a program expected:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
