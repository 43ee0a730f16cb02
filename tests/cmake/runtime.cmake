# The built plug-in under Wine: a host program loads Velmarra.asi from a throw-away folder, starts it
# twice and checks the data folder, the default settings and the log of a start that is then
# refused, since the host is no game.
if(NOT WIN32 OR NOT TARGET Velmarra)
  return()
endif()

add_executable(runtime_asi_host ${CMAKE_SOURCE_DIR}/tests/runtime/asi_host.cpp)
# A fixed image base: the refusal then comes from the code signature, as for a wrong game build.
target_link_options(runtime_asi_host PRIVATE -Wl,--disable-dynamicbase)
add_dependencies(runtime_asi_host Velmarra)
add_test(NAME wine.runtime_asi_host
         COMMAND ${WINE_PROGRAM} $<TARGET_FILE:runtime_asi_host> $<TARGET_FILE:Velmarra>
                 ${CMAKE_SOURCE_DIR}/data/languages.tsv)
set_tests_properties(wine.runtime_asi_host PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}" TIMEOUT 300)
