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
# with LD_PRELOAD stands in front of SDL_RenderPresent), paced and with BRENVALD_PACING=off.
# Running the script without --check prints the frame rates and the processor time.
add_library(present_counter MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/present_counter.cpp)
target_compile_options(present_counter PRIVATE ${WARNINGS})
target_link_libraries(present_counter PRIVATE PkgConfig::SDL2 ${CMAKE_DL_LIBS})
add_test(NAME e2e_pacing
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/e2e/pacing.sh --check $<TARGET_FILE:present_counter> $<TARGET_FILE:brenvald>)
set_tests_properties(e2e_pacing PROPERTIES LABELS e2e TIMEOUT 90)
