# Checks with ldd which shared libraries a program loads: with EXPECT=none it
# fails when the program loads a window library (SDL, X11, xcb, Wayland);
# with EXPECT=some it fails when it loads none (so the pattern is known to
# match what ldd prints).
#   cmake -DPROGRAM=path -DEXPECT=none|some -P window_libraries.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status}): ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*(libSDL|libX|libxcb|libwayland)[^\n]*" found "${listing}")
if(EXPECT STREQUAL "none" AND found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "${PROGRAM} loads window libraries:\n${found}")
elseif(EXPECT STREQUAL "some" AND NOT found)
  message(FATAL_ERROR "${PROGRAM} loads no window library; ldd printed:\n${listing}")
endif()
