# End to end under Wine: the shipped installer puts the plug-in and the ASI loader into a game
# folder whose gta_sa.exe is a program laid out like the game (tests/e2e/host.cpp, with the fake
# game built for Windows), which then plays scripted sessions; the script checks the files.
if(NOT WIN32 OR NOT TARGET dinput8 OR NOT TARGET VelmarraSetup OR NOT TARGET Velmarra)
  return()
endif()
file(GLOB VELMARRA_E2E_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fakegame/*.cpp)
# The one platform piece of the fake game: in the host the game's range is the program's own image.
list(FILTER VELMARRA_E2E_FAKE_SOURCES EXCLUDE REGEX "/memory\\.cpp$")
if(NOT VELMARRA_E2E_FAKE_SOURCES)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_library(VELMARRA_SDK_DINPUT8 NAMES libdinput8.a REQUIRED)
find_path(VELMARRA_E2E_STB_INCLUDE stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMARRA_E2E_STB_INCLUDE)
  message(FATAL_ERROR "stb_image_write.h is missing: tools/install-deps.sh installs libstb-dev")
endif()

set(VELMARRA_E2E ${CMAKE_SOURCE_DIR}/tests/e2e)
set(VELMARRA_E2E_OUT ${CMAKE_BINARY_DIR}/e2e)
set(VELMARRA_GAME_EXE_SIZE 14383616)  # gta_sa.exe 1.0 US

add_library(e2e_samp SHARED ${VELMARRA_E2E}/samp.c)
set_target_properties(e2e_samp PROPERTIES PREFIX "" OUTPUT_NAME "samp")

add_library(e2e_fakegame OBJECT ${VELMARRA_E2E_FAKE_SOURCES} ${VELMARRA_E2E}/game_range.cpp)
target_include_directories(e2e_fakegame PUBLIC ${CMAKE_SOURCE_DIR}/tests)

# The host, and the same host beside a multiplayer client.
foreach(host e2e_host e2e_host_samp)
  add_executable(${host} ${VELMARRA_E2E}/host.cpp ${VELMARRA_E2E}/game_image.cpp $<TARGET_OBJECTS:e2e_fakegame>)
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Only stb's own folder: /usr/include itself holds the Linux headers.
  target_include_directories(${host} SYSTEM PRIVATE ${VELMARRA_E2E_STB_INCLUDE})
  # The game's fixed image base, never moved; its code addresses are the game's own. The game's file
  # size leaves no room for debug information: the host keeps its symbol table, and its own crash
  # report names the module and the address.
  target_link_options(${host} PRIVATE -Wl,--disable-dynamicbase -Wl,--image-base,0x400000 -Wl,--strip-debug)
  target_link_libraries(${host} PRIVATE ${VELMARRA_SDK_DINPUT8} dxguid d3d9)
  add_custom_command(TARGET ${host} POST_BUILD
                     COMMAND ${Python3_EXECUTABLE} ${VELMARRA_E2E}/pad_image.py $<TARGET_FILE:${host}>
                             ${VELMARRA_GAME_EXE_SIZE})
endforeach()
target_compile_definitions(e2e_host_samp PRIVATE VELMARRA_E2E_SAMP)
target_link_libraries(e2e_host_samp PRIVATE e2e_samp)

# The real installer, with the package of the committed manifest, as ./build.sh makes it.
file(GLOB_RECURSE VELMARRA_E2E_DATA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
add_custom_command(OUTPUT ${VELMARRA_E2E_OUT}/VelmarraSetup.exe
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/build_package.py
                           --program $<TARGET_FILE:VelmarraSetup> --manifest ${CMAKE_SOURCE_DIR}/setup/package-manifest.tsv
                           --build-dir ${CMAKE_BINARY_DIR} --output ${VELMARRA_E2E_OUT}/VelmarraSetup.exe
                   DEPENDS VelmarraSetup Velmarra dinput8 ${CMAKE_SOURCE_DIR}/tools/build_package.py
                           ${CMAKE_SOURCE_DIR}/setup/package-manifest.tsv ${VELMARRA_E2E_DATA}
                   COMMENT "Packing VelmarraSetup.exe for the end-to-end test")
add_custom_target(e2e_package ALL DEPENDS ${VELMARRA_E2E_OUT}/VelmarraSetup.exe)

add_test(NAME wine.e2e
         COMMAND ${Python3_EXECUTABLE} ${VELMARRA_E2E}/e2e_test.py
                 --setup ${VELMARRA_E2E_OUT}/VelmarraSetup.exe --host $<TARGET_FILE:e2e_host>
                 --samp-host $<TARGET_FILE:e2e_host_samp> --samp-dll $<TARGET_FILE:e2e_samp>
                 --wine ${WINE_PROGRAM} --prefix ${VELMARRA_WINEPREFIX} --work ${VELMARRA_E2E_OUT})
# The hosts draw on Mesa's Direct3D device: they start once the Direct3D tests, which time the
# rasterising of texts, are done, so as not to slow them down.
set_tests_properties(wine.e2e PROPERTIES TIMEOUT 300 DEPENDS "wine.graphics;wine.phone_graphics")

# Rendered sessions: the host draws on a real Direct3D 9 device and plays the voice clips through
# ALSA's null device; the script checks the log, the archive and pixels of the pictures read back.
add_test(NAME wine.e2e_rendered
         COMMAND ${Python3_EXECUTABLE} ${VELMARRA_E2E}/rendered_test.py
                 --setup ${VELMARRA_E2E_OUT}/VelmarraSetup.exe --host $<TARGET_FILE:e2e_host>
                 --wine ${WINE_PROGRAM} --prefix ${VELMARRA_WINEPREFIX} --work ${VELMARRA_E2E_OUT}/rendered)
set_tests_properties(wine.e2e_rendered PROPERTIES TIMEOUT 300 DEPENDS "wine.graphics;wine.phone_graphics")
