# DirectShow for real under Wine: every shipped clip through the plug-in's own player with ALSA's
# null device as the default device, and the logged failure when there is no device. Each run has a
# HOME of its own whose .asoundrc says which (tests/audio/with_alsa.sh).
if(NOT WIN32)
  return()
endif()

add_executable(win_audio_player ${CMAKE_SOURCE_DIR}/tests/audio/player_test.cpp)
target_link_libraries(win_audio_player PRIVATE velmarra_test_support velmarra_win32 velmarra_plugin velmarra_win32
                      GTest::gtest)
target_compile_definitions(win_audio_player PRIVATE VELMARRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

set(VELMARRA_WITH_ALSA sh ${CMAKE_SOURCE_DIR}/tests/audio/with_alsa.sh)
add_test(NAME wine.audio_null_device
         COMMAND ${VELMARRA_WITH_ALSA} null ${WINE_PROGRAM} $<TARGET_FILE:win_audio_player>
                 --gtest_filter=AudioDevice.*:AudioTable.*)
add_test(NAME wine.audio_no_device
         COMMAND ${VELMARRA_WITH_ALSA} none ${WINE_PROGRAM} $<TARGET_FILE:win_audio_player>
                 --gtest_filter=NoAudioDevice.*)
set_tests_properties(wine.audio_null_device wine.audio_no_device PROPERTIES ENVIRONMENT "${VELMARRA_WINE_ENV}"
                     TIMEOUT 300)
