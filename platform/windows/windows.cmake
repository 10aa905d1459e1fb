# The reader for 32-bit Windows: the program above the seam on the system's own Win32,
# DirectDraw and MCI, built with MinGW-w64 (`cmake --preset windows`, or by the default
# preset's build into build/default/windows for its tests under Wine).  Included by the
# top-level CMakeLists.txt instead of our own platforms.

enable_language(RC)

# Optimised as the Linux release, stripped, with the C and C++ runtimes linked in so that
# the one file runs on any Windows; -mwindows makes it a GUI program (no console window).
add_executable(brenvald WIN32 ${CMAKE_SOURCE_DIR}/platform/windows/winmain.cpp
               ${CMAKE_SOURCE_DIR}/platform/windows/resource.rc)
target_compile_options(brenvald PRIVATE ${WARNINGS})
target_link_options(brenvald PRIVATE -mwindows -static -s)
target_link_libraries(brenvald PRIVATE program ddraw winmm)

# ---- the programs its tests under Wine run --------------------------------------------------
option(BRENVALD_WINDOWS_TESTS "Build the Windows test programs (GoogleTest from its sources)" OFF)
if(BRENVALD_WINDOWS_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_BINARY_DIR}/tests)
endif()
