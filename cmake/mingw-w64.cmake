# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(XPOV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${XPOV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XPOV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${XPOV_MINGW}-windres)
set(CMAKE_DLLTOOL ${XPOV_MINGW}-dlltool)
set(CMAKE_OBJDUMP ${XPOV_MINGW}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${XPOV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The project points CMAKE_CROSSCOMPILING_EMULATOR at its Wine wrapper (cmake/wine-run.in).
