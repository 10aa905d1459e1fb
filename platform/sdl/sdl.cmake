# The SDL platform: the reader on Linux desktops (SDL2 for the screen, the keys and the
# sound card, FluidSynth for the music).  Included by the top-level CMakeLists.txt.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth>=2.1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

# The window icon, compiled in the way the issue's pictures are.
set(SDL_ICON_OUT ${CMAKE_BINARY_DIR}/sdl_icon)
file(MAKE_DIRECTORY ${SDL_ICON_OUT}/include/content)
add_custom_command(
  OUTPUT ${SDL_ICON_OUT}/icon.bv16
  COMMAND png2bv16 ${CMAKE_SOURCE_DIR}/content/pictures/icon.png ${SDL_ICON_OUT}/icon.bv16 --size 32x32
  DEPENDS png2bv16 ${CMAKE_SOURCE_DIR}/content/pictures/icon.png
  COMMENT "Converting the window icon"
  VERBATIM)
add_custom_command(
  OUTPUT ${SDL_ICON_OUT}/sdl_icon_data.cpp ${SDL_ICON_OUT}/include/content/sdl_icon_data.h
  COMMAND content_embed ${SDL_ICON_OUT}/sdl_icon_data.cpp ${SDL_ICON_OUT}/include/content/sdl_icon_data.h
          image:icon_image_record:${SDL_ICON_OUT}/icon.bv16
  DEPENDS content_embed ${SDL_ICON_OUT}/icon.bv16
  COMMENT "Compiling the window icon in"
  VERBATIM)

set(SDL_PLATFORM_SOURCES
  ${WINAPI_MODEL_SOURCES}
  ${CMAKE_SOURCE_DIR}/platform/sdl/window.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/keys.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/display.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/message_box.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/drawn_box.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/pacing.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/place.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/pointer.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/present.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/scale.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/music.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl/files.cpp)
add_library(platform_sdl STATIC ${SDL_PLATFORM_SOURCES} ${SDL_ICON_OUT}/sdl_icon_data.cpp)
# The drawn message box writes with the issue's own font (font_image_record of the program).
target_include_directories(platform_sdl PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${SDL_ICON_OUT}/include ${CONTENT_INCLUDE_DIR})
target_compile_options(platform_sdl PRIVATE ${WARNINGS})
# The driver keeps no record: the model carries none of it (platform/winapi/model.h).
target_compile_definitions(platform_sdl PUBLIC WINAPI_RECORDS=0)
add_dependencies(platform_sdl program)
target_link_libraries(platform_sdl PUBLIC platform_winapi PkgConfig::SDL2 PkgConfig::FLUIDSYNTH PkgConfig::X11 Threads::Threads)

add_executable(brenvald ${CMAKE_SOURCE_DIR}/platform/sdl/main.cpp)
target_compile_options(brenvald PRIVATE ${WARNINGS})
target_compile_definitions(brenvald PRIVATE BRENVALD_VERSION="${PROJECT_VERSION}")
# The program and the platform need each other: the program calls the platform's
# functions, the platform's main calls program_entry.
target_link_libraries(brenvald PRIVATE program platform_sdl program)

# What `cmake --install` and the Debian package put on a system.
include(${CMAKE_SOURCE_DIR}/packaging/install.cmake)

# Tests of this platform: tests/sdl (GoogleTest) and tests/e2e (the real reader under Xvfb).
enable_testing()
include(${CMAKE_SOURCE_DIR}/tests/sdl/sdl_tests.cmake)
include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e_tests.cmake)
