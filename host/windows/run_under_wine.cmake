# Builds the mingw-w64 tree of the host and runs its tests under wine.
# cmake -DSOURCE_DIR=<repo> -DBINARY_DIR=<dir> -P run_under_wine.cmake
foreach(var SOURCE_DIR BINARY_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/host/windows -B ${BINARY_DIR} -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64.cmake)
run(${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 2)

find_program(WINE NAMES wine wine64 REQUIRED)
find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine)
# A prefix of the build tree: its Local AppData folder is disposable, so the backup tests run.
set(ENV{WINEPREFIX} ${BINARY_DIR}/wineprefix)
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{VARNEL_TEST_DISPOSABLE_APPDATA} 1)
execute_process(COMMAND ${WINE} ${BINARY_DIR}/host_core_tests_win.exe RESULT_VARIABLE result)
if(WINESERVER)
  execute_process(COMMAND ${WINESERVER} -k)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "host_core_tests_win.exe failed under wine (${result})")
endif()
