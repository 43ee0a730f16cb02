# The fuzz targets of tests/fuzz (native builds only). They need clang's libFuzzer and a tree of
# their own: tests/fuzz/run.sh configures it the first time, below this build folder, from the same
# CMakeLists with clang, and builds the targets against the layer libraries there. This build runs
# that step each time, so the targets follow every change to a layer's sources; each test then runs
# one target briefly over its committed seeds (tests/fuzz/run.sh --long for a longer search).
if(NOT WIN32)
  set(VELMARRA_FUZZ_TREE ${CMAKE_BINARY_DIR}/fuzz)
  add_custom_target(fuzz_targets ALL
                    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh --build ${VELMARRA_FUZZ_TREE} --build-only
                    COMMENT "Building the fuzz targets with clang"
                    USES_TERMINAL)
  file(GLOB VELMARRA_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${VELMARRA_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" target ${name})
    add_test(NAME fuzz.${target}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh --build ${VELMARRA_FUZZ_TREE} --no-build --seconds 5 ${target})
    set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
