# GoogleTest suite of the SDL platform (included from platform/sdl/sdl.cmake): links the
# program with platform_sdl instead of the headless platform.  SDL runs on its dummy video
# and audio drivers here (named by tests/sdl/drivers.cpp), so the suite needs neither a screen
# nor a sound card.
include(GoogleTest)
set(SDL_TESTS ${CMAKE_SOURCE_DIR}/tests/sdl)
add_executable(test_sdl ${SDL_TESTS}/drivers.cpp ${SDL_TESTS}/display_choice_test.cpp ${SDL_TESTS}/files_test.cpp
               ${SDL_TESTS}/keys_test.cpp ${SDL_TESTS}/music_test.cpp ${SDL_TESTS}/pacing_test.cpp ${SDL_TESTS}/pointer_test.cpp ${SDL_TESTS}/present_test.cpp
               ${SDL_TESTS}/window_test.cpp)
target_compile_options(test_sdl PRIVATE ${WARNINGS})
target_link_libraries(test_sdl PRIVATE program platform_sdl GTest::gtest_main)
gtest_discover_tests(test_sdl DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
  PROPERTIES LABELS sdl TIMEOUT 60)
