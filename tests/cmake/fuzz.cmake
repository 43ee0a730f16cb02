# A short libFuzzer run over the archive reader (native builds only): clang builds the target from
# the plug-in's sources into the build folder, then it runs over the seed corpus for about 20 s.
if(NOT WIN32)
  add_test(NAME fuzz.archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} 20)
  set_tests_properties(fuzz.archive PROPERTIES TIMEOUT 300)
endif()
