# The reader for Windows, built and run under Wine by the host build (the default preset only:
# BRENVALD_WINE; Wine is slow, so these tests run once, not again under the sanitizers).
#
# The Windows build is the same one as `cmake --preset windows`, made in build/<preset>/windows
# with this build's own content tools, plus its test programs.  Every test is labelled wine and
# takes the prefix's lock: they share one Wine prefix, its C:\windows\TEMP and its wineserver.

set(missing)
foreach(program i686-w64-mingw32-g++-posix wine wineserver Xvfb Xorg xrandr xdotool xwd xwininfo xlogo localedef)
  string(MAKE_C_IDENTIFIER "WINE_TESTS_${program}" variable)
  find_program(${variable} ${program})
  if(NOT ${variable})
    list(APPEND missing ${program})
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "The Windows build and its tests under Wine need ${missing}: install them with "
                      "`sh scripts/setup.sh windows`, or configure with -DBRENVALD_WINE=OFF.")
endif()

include(ExternalProject)
set(WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(WINDOWS_EXE ${WINDOWS_DIR}/brenvald.exe)
set(WINDOWS_TESTS ${WINDOWS_DIR}/tests)
ExternalProject_Add(windows_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${WINDOWS_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release
             -DBRENVALD_HOST_TOOLS=${CMAKE_BINARY_DIR} -DBRENVALD_SDL=OFF -DBRENVALD_BENCH=OFF
             -DBRENVALD_WINDOWS_TESTS=ON
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS png2bv16 content_embed
  BUILD_BYPRODUCTS ${WINDOWS_EXE} ${WINDOWS_TESTS}/window_control.exe ${WINDOWS_TESTS}/test_system.exe)

set(WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(WINE_PREFIX ${WINE_DIR}/prefix)
set(WINE_LOCALE ${WINE_DIR}/locale)
set(WINE_ENV WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all LOCPATH=${WINE_LOCALE} LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8)
set(wine_tests)

# The prefix, made again at the start of each test run; the Polish locale beside it.
add_test(NAME wine_prefix COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh ${WINE_PREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 240)
list(APPEND wine_tests wine_prefix)

# The release build is what it must be: GUI, stripped, static runtimes, exactly the DLLs it may import, icon 500.
add_test(NAME wine_exe COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/wine/exe_check.py ${WINDOWS_EXE})
list(APPEND wine_tests wine_exe)
# Its resources: icon 500 at three sizes, the manifest, the version (the project's).
add_test(NAME wine_resources COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/wine/resources_check.py ${WINDOWS_EXE}
         ${PROJECT_VERSION})
list(APPEND wine_tests wine_resources)

# The program's arithmetic on the 32-bit target.
foreach(name render reader content)
  add_test(NAME wine_unit_${name} COMMAND ${CMAKE_COMMAND} -E env ${WINE_ENV} wine ${WINDOWS_TESTS}/test_${name}.exe)
  set_tests_properties(wine_unit_${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
  list(APPEND wine_tests wine_unit_${name})
endforeach()

# The Windows platform's title from code page 1250, in an English Wine (code page 1252).
add_test(NAME wine_unit_system COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
         LOCPATH=${WINE_LOCALE} LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 wine ${WINDOWS_TESTS}/test_system.exe)
set_tests_properties(wine_unit_system PROPERTIES TIMEOUT 300)
list(APPEND wine_tests wine_unit_system)

# The reader itself on Xvfb (tests/wine/wine_e2e.py).
set(WINE_E2E /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/wine/wine_e2e.py)
set(WINE_E2E_ARGS --exe ${WINDOWS_EXE} --helper ${WINDOWS_TESTS}/window_control.exe
    --headless $<TARGET_FILE:brenvald-headless> --source ${CMAKE_SOURCE_DIR} --prefix ${WINE_PREFIX} --locale ${WINE_LOCALE})
foreach(test tour exports focus setup-failure)
  string(REPLACE "-" "_" name ${test})
  add_test(NAME wine_e2e_${name} COMMAND ${WINE_E2E} ${test} ${WINE_E2E_ARGS})
  list(APPEND wine_tests wine_e2e_${name})
endforeach()
foreach(how credits alt-f4 wm-close)
  string(REPLACE "-" "_" name ${how})
  add_test(NAME wine_e2e_end_${name} COMMAND ${WINE_E2E} end --how ${how} ${WINE_E2E_ARGS})
  list(APPEND wine_tests wine_e2e_end_${name})
endforeach()
# What the Windows platform mends (tests/wine/system_e2e.py): the exit question in an English
# Windows, and the screen mode after every end on a server that changes modes (Xorg's dummy).
set(WINE_SYSTEM /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/wine/system_e2e.py)
add_test(NAME wine_e2e_box_english COMMAND ${WINE_SYSTEM} box-english ${WINE_E2E_ARGS})
list(APPEND wine_tests wine_e2e_box_english)
foreach(how credits alt-f4)
  string(REPLACE "-" "_" name ${how})
  add_test(NAME wine_e2e_mode_${name} COMMAND ${WINE_SYSTEM} screen-mode --how ${how} ${WINE_E2E_ARGS})
  set_tests_properties(wine_e2e_mode_${name} PROPERTIES SKIP_RETURN_CODE 77)
  list(APPEND wine_tests wine_e2e_mode_${name})
endforeach()
list(FILTER wine_tests EXCLUDE REGEX "^wine_(prefix|exe|resources)$")
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
set_tests_properties(wine_prefix wine_exe wine_resources ${wine_tests} PROPERTIES LABELS wine)
set_tests_properties(wine_prefix ${wine_tests} PROPERTIES RESOURCE_LOCK wine_prefix)
# The reader under Wine draws frames as fast as it can, and the screens are compared in
# Python: on a two-core machine that starves the Linux end-to-end tests' timed waits, so the
# Wine end-to-end tests run alone.
list(FILTER wine_tests INCLUDE REGEX "^wine_e2e_")
set_tests_properties(${wine_tests} PROPERTIES TIMEOUT 240 RUN_SERIAL ON)
