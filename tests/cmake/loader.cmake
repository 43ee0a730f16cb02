# The ASI loader (dinput8.dll) under Wine: host programs that import it at start-up or load it late,
# in a throw-away game folder with test plug-ins in the game folder, scripts\ and plugins\.
if(NOT WIN32 OR NOT TARGET dinput8)
  return()
endif()

set(VELMARRA_LOADER_TESTS ${CMAKE_SOURCE_DIR}/tests/loader)

add_library(loader_test_asi SHARED ${VELMARRA_LOADER_TESTS}/test_asi.cpp)
add_library(loader_test_asi_noinit SHARED ${VELMARRA_LOADER_TESTS}/test_asi.cpp)
target_compile_definitions(loader_test_asi_noinit PRIVATE VELMARRA_TEST_ASI_WITHOUT_INIT)
set_target_properties(loader_test_asi loader_test_asi_noinit PROPERTIES PREFIX "" SUFFIX ".asi")

# The SDK's import library for the system dinput8.dll, as a game links it (not our target's).
find_library(VELMARRA_SDK_DINPUT8 NAMES libdinput8.a REQUIRED)
foreach(host loader_host loader_late_host)
  add_executable(${host} ${VELMARRA_LOADER_TESTS}/host.cpp)
  # A fixed base keeps the entry point's bytes in memory equal to the file's.
  target_link_options(${host} PRIVATE -Wl,--disable-dynamicbase)
  target_link_libraries(${host} PRIVATE dxguid uuid)
  add_dependencies(${host} dinput8 loader_test_asi loader_test_asi_noinit)
endforeach()
target_link_libraries(loader_host PRIVATE ${VELMARRA_SDK_DINPUT8})
target_compile_definitions(loader_late_host PRIVATE VELMARRA_LATE_HOST)

# Wine prefers its built-in dinput8 even beside the program; a real Windows loads the local copy
# since dinput8 is no KnownDLL.
set(VELMARRA_LOADER_WINE_ENV ${VELMARRA_WINE_ENV})
list(FILTER VELMARRA_LOADER_WINE_ENV EXCLUDE REGEX "^WINEDLLOVERRIDES=")
foreach(host loader_host loader_late_host)
  add_test(NAME wine.${host}
           COMMAND ${CMAKE_COMMAND} -E env "WINEDLLOVERRIDES=mscoree,mshtml=$<SEMICOLON>dinput8=n,b"
                   ${WINE_PROGRAM} $<TARGET_FILE:${host}> --setup $<TARGET_FILE:dinput8>
                   $<TARGET_FILE:loader_test_asi> $<TARGET_FILE:loader_test_asi_noinit>)
  set_tests_properties(wine.${host} PROPERTIES ENVIRONMENT "${VELMARRA_LOADER_WINE_ENV}" TIMEOUT 300)
endforeach()

add_test(NAME wine.loader_imports
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check_imports.sh --export DirectInput8Create $<TARGET_FILE:dinput8>)
