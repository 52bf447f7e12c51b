# SPDX-License-Identifier: Zlib
# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which the C++ threads and atomics of the tests need):
#   cmake -S . -B build/windows/zamoku -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DZAMOKU_HOST_BUILD=<native build dir> -DZAMOKU_WINDOWS_PREFIX=<SDL and GoogleTest for mingw>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZAMOKU_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAMOKU_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAMOKU_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAMOKU_MINGW}-windres)
# ZAMOKU_WINDOWS_PREFIX: where SDL and GoogleTest for mingw are installed.
set(CMAKE_FIND_ROOT_PATH /usr/${ZAMOKU_MINGW} ${ZAMOKU_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run under Wine, which needs no .exe suffix named.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The C99 printf of mingw, not the C library of Windows, which lacks %zu.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
