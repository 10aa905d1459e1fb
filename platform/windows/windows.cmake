# The reader for 32-bit Windows: the program above the seam on the system's own Win32,
# DirectDraw and MCI, built with MinGW-w64 (`cmake --preset windows`, or by the default
# preset's build into build/default/windows for its tests under Wine).  Included by the
# top-level CMakeLists.txt instead of our own platforms.

enable_language(RC)

# The three calls the program makes through this platform first (system.h: the message box
# and the window's title from code page 1250, the screen mode given back at the end).
add_library(platform_windows STATIC ${CMAKE_SOURCE_DIR}/platform/windows/system.cpp)
target_include_directories(platform_windows PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(platform_windows PRIVATE ${WARNINGS})

# Optimised as the Linux release, stripped, with the C and C++ runtimes linked in so that
# the one file runs on any Windows; -mwindows makes it a GUI program (no console window).
# The resources (icon 500, the manifest, the version) carry the project's version.
add_executable(brenvald WIN32 ${CMAKE_SOURCE_DIR}/platform/windows/winmain.cpp
               ${CMAKE_SOURCE_DIR}/platform/windows/resource.rc)
target_compile_options(brenvald PRIVATE ${WARNINGS})
target_compile_definitions(brenvald PRIVATE BRENVALD_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                           BRENVALD_VERSION_MINOR=${PROJECT_VERSION_MINOR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/windows/resource.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/windows/icon500.ico ${CMAKE_SOURCE_DIR}/platform/windows/brenvald.manifest)
target_link_options(brenvald PRIVATE -mwindows -static -s)
target_link_libraries(brenvald PRIVATE program platform_windows ddraw winmm)

# ---- the programs its tests under Wine run --------------------------------------------------
option(BRENVALD_WINDOWS_TESTS "Build the Windows test programs (GoogleTest from its sources)" OFF)
if(BRENVALD_WINDOWS_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_BINARY_DIR}/tests)
endif()
