# Cross compilation for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads flavour, which has std::thread). The executables link the C and
# C++ runtimes and winpthreads statically, so that they run under Wine (or on
# Windows) without DLLs from the MinGW tree. scripts/windows_tests.sh uses it.
#
#   QUORVEL_WINDOWS_STACK  the main thread's stack in bytes (default 8 MB, what
#                          the tests expect of a main thread, as on Linux;
#                          Windows programs are linked with 1 MB by default)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quorvel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quorvel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quorvel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${quorvel_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${quorvel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT QUORVEL_WINDOWS_STACK)
  set(QUORVEL_WINDOWS_STACK 8388608)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--stack,${QUORVEL_WINDOWS_STACK}")
