# The program above the platform seam: one list for every build (the headless and the SDL
# platforms, the Windows compile check and the Windows release build).
set(PROGRAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell/shared.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/quit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/window_procedure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display/display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/frame_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/compose.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/ball.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader/content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader/page_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/music/player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/files.cpp)
