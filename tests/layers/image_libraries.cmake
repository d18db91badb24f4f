# Checks with ldd whether a program loads the image writer's libraries (libpng
# and zlib): with EXPECT=none it fails when it does; with EXPECT=some it fails
# when it loads neither (so the pattern is known to match what ldd prints).
#   cmake -DPROGRAM=path -DEXPECT=none|some -P image_libraries.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status}): ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*(libpng|libz\\.)[^\n]*" found "${listing}")
if(EXPECT STREQUAL "none" AND found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "${PROGRAM} loads the image libraries:\n${found}")
elseif(EXPECT STREQUAL "some" AND NOT found)
  message(FATAL_ERROR "${PROGRAM} loads no image library; ldd printed:\n${listing}")
endif()
