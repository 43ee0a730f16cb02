# The installer: its package reader natively, on packages made by the package builder, and the
# built VelmarraSetup.exe under Wine in silent mode with packages of stand-in payloads.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(NOT WIN32)
  set(VELMARRA_SETUP_FIXTURES ${CMAKE_BINARY_DIR}/setup-fixtures)
  add_custom_command(OUTPUT ${VELMARRA_SETUP_FIXTURES}/cases.tsv
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/setup/make_package_fixtures.py
                             ${VELMARRA_SETUP_FIXTURES}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/setup/make_package_fixtures.py
                             ${CMAKE_SOURCE_DIR}/tools/build_package.py
                     COMMENT "Writing installer package fixtures")
  add_custom_target(setup_package_fixtures DEPENDS ${VELMARRA_SETUP_FIXTURES}/cases.tsv)
  add_dependencies(native_setup_package_test setup_package_fixtures)
  target_link_libraries(native_setup_package_test PRIVATE velmarra_setup_package)
  target_compile_definitions(native_setup_package_test PRIVATE SETUP_FIXTURES="${VELMARRA_SETUP_FIXTURES}")
else()
  add_executable(setup_hold_file ${CMAKE_CURRENT_SOURCE_DIR}/setup/hold_file.c)
  target_link_options(setup_hold_file PRIVATE -municode)
  # One test per group of cases, so that CTest runs them side by side.
  foreach(group FreshInstall GameChecks CommandLine Update BlockedDestinations WriteFailure Loader DamagedPackage)
    add_test(NAME wine.setup_silent.${group}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/setup/silent_install_test.py
                     --setup $<TARGET_FILE:VelmarraSetup> --hold $<TARGET_FILE:setup_hold_file>
                     --wine ${WINE_PROGRAM} ${group})
    set_tests_properties(wine.setup_silent.${group} PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}" TIMEOUT 600)
  endforeach()
  # The interactive run of the real package, driven with xdotool on a virtual display; window_text
  # reads the boxes on the installer's desktop.
  if(TARGET e2e_package)
    add_executable(setup_window_text ${CMAKE_CURRENT_SOURCE_DIR}/setup/window_text.c)
    target_link_options(setup_window_text PRIVATE -municode)
    add_test(NAME wine.setup_interactive
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/setup/interactive_install_test.py
                     --setup ${CMAKE_BINARY_DIR}/e2e/VelmarraSetup.exe --window-text $<TARGET_FILE:setup_window_text>
                     --build-dir ${CMAKE_BINARY_DIR} --wine ${WINE_PROGRAM} --work ${CMAKE_BINARY_DIR}/setup-dialogs)
    # After the Direct3D tests, which time the rasterising of texts, as the end-to-end hosts do.
    set_tests_properties(wine.setup_interactive PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}" TIMEOUT 300
                         DEPENDS "wine.graphics;wine.phone_graphics")
  endif()
  add_test(NAME wine.setup_imports COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.sh $<TARGET_FILE:VelmarraSetup>)
endif()
