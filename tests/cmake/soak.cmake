# The soak (tests/soak/soak.cpp): the whole plug-in in a long random session against the fake game.
# In the test build it runs in ctest with a short length and a seed of its own per run; the
# linux32-release preset (the benchmarks' tree, which includes this fragment from bench/) builds it
# as bench/soak for the timing figures: build/linux32-release/bench/soak --minutes 30 --report.
# Any length and seed: soak --seed N --minutes M.
if(WIN32)
  return()
endif()
if(TARGET velmarra_fakegame)
  set(VELMARRA_SOAK_TARGET native_soak)
  set(VELMARRA_SOAK_FAKE velmarra_fakegame)
elseif(TARGET velmarra_bench_fakegame)
  set(VELMARRA_SOAK_TARGET soak)
  set(VELMARRA_SOAK_FAKE velmarra_bench_fakegame)
else()
  return()
endif()
add_executable(${VELMARRA_SOAK_TARGET} ${CMAKE_SOURCE_DIR}/tests/soak/soak.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/plugin_state.cpp ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
target_include_directories(${VELMARRA_SOAK_TARGET} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(${VELMARRA_SOAK_TARGET} PRIVATE velmarra_substitute velmarra_plugin ${VELMARRA_SOAK_FAKE})
target_compile_definitions(${VELMARRA_SOAK_TARGET} PRIVATE VELMARRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
if(VELMARRA_SOAK_TARGET STREQUAL "native_soak")
  add_test(NAME native.soak COMMAND native_soak --minutes 30)
  set_tests_properties(native.soak PROPERTIES
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1"
                       TIMEOUT 300)
endif()
