# Checks with ldd whether a program loads a kind of shared library: with
# EXPECT=none it fails when the program loads one, with EXPECT=some when it
# loads none (so the pattern is known to match what ldd prints).
#   cmake -DPROGRAM=path -DEXPECT=none|some -DPATTERN=regex -DKIND=words -P loaded_libraries.cmake
# PATTERN matches the library names (for example "libSDL|libX|libxcb|libwayland");
# KIND names them in the failure ("window libraries").
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status}): ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*(${PATTERN})[^\n]*" found "${listing}")
if(EXPECT STREQUAL "none" AND found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "${PROGRAM} loads ${KIND}:\n${found}")
elseif(EXPECT STREQUAL "some" AND NOT found)
  message(FATAL_ERROR "${PROGRAM} loads none of the ${KIND}; ldd printed:\n${listing}")
endif()
