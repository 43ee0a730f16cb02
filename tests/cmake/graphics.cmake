# Drawing on a real Direct3D 9 device under Wine: the plug-in's Win32 back-end and GDI rasteriser
# draw lists, catalog texts, the UI pass, icons and the pause menu's background on a device of a
# virtual display (Xvfb), and the test reads the picture back; beside it, GDI+ and WIC decode the
# shipped icons and pictures. The program lies at the game's image base with the game's address range
# as its first section (the end-to-end host's image), where the fake game lays out the game.
# The pictures are written as PNG files into build/win32/graphics.
if(NOT WIN32)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_path(VELMARRA_STB_INCLUDE stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMARRA_STB_INCLUDE)
  message(FATAL_ERROR "stb_image_write.h is missing: tools/install-deps.sh installs libstb-dev")
endif()
file(GLOB VELMARRA_GRAPHICS_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fakegame/*.cpp)
# In this program the game's range is its own image, as in the end-to-end host.
list(FILTER VELMARRA_GRAPHICS_FAKE_SOURCES EXCLUDE REGEX "/memory\\.cpp$")

add_executable(win_graphics_test ${CMAKE_CURRENT_SOURCE_DIR}/graphics/graphics_test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/graphics/imaging_test.cpp ${VELMARRA_GRAPHICS_FAKE_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/game_range.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/e2e/game_image.cpp)
target_include_directories(win_graphics_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Only stb's own folder: /usr/include itself holds the Linux headers.
target_include_directories(win_graphics_test SYSTEM PRIVATE ${VELMARRA_STB_INCLUDE})
target_link_libraries(win_graphics_test PRIVATE velmarra_test_support velmarra_win32 velmarra_plugin velmarra_win32
                      GTest::gtest d3d9)
target_link_options(win_graphics_test PRIVATE -Wl,--disable-dynamicbase -Wl,--image-base,0x400000)
target_compile_definitions(win_graphics_test PRIVATE VELMARRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           VELMARRA_GRAPHICS_OUT="Z:${CMAKE_BINARY_DIR}/graphics")
add_test(NAME wine.graphics
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/graphics/run_on_display.py --wine ${WINE_PROGRAM}
                 $<TARGET_FILE:win_graphics_test>)
set_tests_properties(wine.graphics PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}" TIMEOUT 300)

# The phone through the UI pass at 1920 × 1080 on the same kind of device.
add_executable(win_phone_graphics_test ${CMAKE_CURRENT_SOURCE_DIR}/graphics/phone_graphics_test.cpp
               ${VELMARRA_GRAPHICS_FAKE_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/game_range.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/e2e/game_image.cpp)
target_include_directories(win_phone_graphics_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(win_phone_graphics_test SYSTEM PRIVATE ${VELMARRA_STB_INCLUDE})
target_link_libraries(win_phone_graphics_test PRIVATE velmarra_test_support velmarra_win32 velmarra_plugin
                      velmarra_win32 GTest::gtest d3d9)
target_link_options(win_phone_graphics_test PRIVATE -Wl,--disable-dynamicbase -Wl,--image-base,0x400000)
target_compile_definitions(win_phone_graphics_test PRIVATE VELMARRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           VELMARRA_GRAPHICS_OUT="Z:${CMAKE_BINARY_DIR}/graphics")
add_test(NAME wine.phone_graphics
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/graphics/run_on_display.py --wine ${WINE_PROGRAM}
                 $<TARGET_FILE:win_phone_graphics_test>)
set_tests_properties(wine.phone_graphics PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}" TIMEOUT 300)
