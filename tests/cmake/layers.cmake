# Includes and links of the plug-in's layers run downward only: a check over the sources and over
# the symbols of each layer's static library in this build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(WIN32)
  set(VELMARRA_LAYERS_TEST wine.layers)
else()
  set(VELMARRA_LAYERS_TEST native.layers)
endif()
add_test(NAME ${VELMARRA_LAYERS_TEST}
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layers/check_layers.py ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR})
