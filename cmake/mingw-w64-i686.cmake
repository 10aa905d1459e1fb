# 32-bit Windows with Debian's MinGW-w64.  The -posix variant of the compiler: the -win32 one
# has no std::thread, which GoogleTest needs for the Windows test programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres REQUIRED)

# Headers and libraries come from the MinGW tree alone; programs (the host's content tools,
# Wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
