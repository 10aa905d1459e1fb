# End-to-end tests of the real reader under Xvfb (included from platform/sdl/sdl.cmake).
# They need Xvfb, xdotool, xwd and xwininfo (installed by scripts/setup.sh).
set(E2E_DRIVER ${CMAKE_SOURCE_DIR}/tests/e2e/e2e.py)
add_test(NAME e2e_tour
  COMMAND /usr/bin/python3 ${E2E_DRIVER} tour --reader $<TARGET_FILE:brenvald>
          --headless $<TARGET_FILE:brenvald-headless> --source ${CMAKE_SOURCE_DIR})
foreach(how credits close sigint sigterm sighup sigterm-in-box)
  add_test(NAME e2e_end_${how}
    COMMAND /usr/bin/python3 ${E2E_DRIVER} end --how ${how} --reader $<TARGET_FILE:brenvald> --source ${CMAKE_SOURCE_DIR})
endforeach()
foreach(case no-display options window box-fonts box-fonts-polish planted-link full-disk killed-kill killed-quit
             runtime-open no-sound)
  add_test(NAME e2e_desk_${case}
    COMMAND /usr/bin/python3 ${E2E_DRIVER} desk --case ${case} --reader $<TARGET_FILE:brenvald>
            --headless $<TARGET_FILE:brenvald-headless> --source ${CMAKE_SOURCE_DIR})
endforeach()
# How the reader lives and ends: closed or broken standard streams, the box's process after
# SIGKILL or SIGQUIT, Alt+Enter at the box, a second reader in another PID namespace.
foreach(case closed-streams broken-stderr box-killed box-quit alt-enter-box other-namespace)
  add_test(NAME e2e_life_${case}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/lifetimes.py --case ${case} --reader $<TARGET_FILE:brenvald>
            --headless $<TARGET_FILE:brenvald-headless> --source ${CMAKE_SOURCE_DIR})
endforeach()
set_tests_properties(e2e_life_other-namespace PROPERTIES SKIP_RETURN_CODE 77)
# The tests' X servers keep their state when their last client leaves (no reset that would cut
# off the reader's connection while a short-lived xwininfo ends).
add_test(NAME e2e_server_kept COMMAND /usr/bin/python3 ${E2E_DRIVER} server --source ${CMAKE_SOURCE_DIR})
get_property(E2E_TESTS DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY TESTS)
list(FILTER E2E_TESTS INCLUDE REGEX "^e2e_")
set_tests_properties(${E2E_TESTS} PROPERTIES LABELS e2e TIMEOUT 120)

# The unfocused reader sleeps (its main thread hardly wakes); the processor time itself is
# measured by running the script without --check, outside the tests.
add_test(NAME e2e_idle_sleeps COMMAND sh ${CMAKE_SOURCE_DIR}/tests/e2e/idle_cpu.sh --check $<TARGET_FILE:brenvald>)
set_tests_properties(e2e_idle_sleeps PROPERTIES LABELS e2e TIMEOUT 60)

# Frames held to the display: the presents of the real reader counted (a library loaded
# with LD_PRELOAD stands in front of the SDL calls that show a frame), paced and with
# BRENVALD_PACING=off.
# Running the script without --check prints the frame rates and the processor time.
add_library(present_counter MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/present_counter.cpp)
target_compile_options(present_counter PRIVATE ${WARNINGS})
target_link_libraries(present_counter PRIVATE PkgConfig::SDL2 ${CMAKE_DL_LIBS})
add_test(NAME e2e_pacing
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/e2e/pacing.sh --check $<TARGET_FILE:present_counter> $<TARGET_FILE:brenvald>)
set_tests_properties(e2e_pacing PROPERTIES LABELS e2e TIMEOUT 90)

# The picture sent as changed rows equals the picture sent whole, on the window surface at
# 640 x 480 and filling 1366 x 768, and through an accelerated renderer (Mesa's llvmpipe
# here); the mouse's wheel and buttons and the keypad act as their keys; the window keeps
# its size and place, and what it finds kept is checked; the GPU's sharp scaling equals the
# processor's within a step.
set(E2E_SCREENS ${CMAKE_SOURCE_DIR}/tests/e2e/screens.py)
foreach(shape 640x480 1366x768 1366x768-gpu)
  string(REPLACE "-gpu" "" screen ${shape})
  set(extra)
  if(shape MATCHES "-gpu$")
    set(extra --reader-arg=--renderer=gpu)
  endif()
  add_test(NAME e2e_rows_${shape}
    COMMAND /usr/bin/python3 ${E2E_SCREENS} rows --reader $<TARGET_FILE:brenvald> --source ${CMAKE_SOURCE_DIR}
            --screen ${screen} ${extra})
  set_tests_properties(e2e_rows_${shape} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()
add_test(NAME e2e_mouse
  COMMAND /usr/bin/python3 ${E2E_SCREENS} mouse --reader $<TARGET_FILE:brenvald>
          --headless $<TARGET_FILE:brenvald-headless> --source ${CMAKE_SOURCE_DIR})
add_test(NAME e2e_renderers_1366x768
  COMMAND /usr/bin/python3 ${E2E_SCREENS} renderers --reader $<TARGET_FILE:brenvald> --source ${CMAKE_SOURCE_DIR}
          --screen 1366x768)
add_test(NAME e2e_place
  COMMAND /usr/bin/python3 ${E2E_SCREENS} place --reader $<TARGET_FILE:brenvald> --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e_mouse e2e_place e2e_renderers_1366x768 PROPERTIES LABELS e2e TIMEOUT 120)
