# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model), run here
# under Wine: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Only Windows' own DLLs at run time: the C++ runtime and the thread library go into the exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# ctest runs the Windows programs under Wine; Debian keeps its 64-bit loader off PATH. The unit
# tests go through a wrapper that runs a program again when Wine's loader fails at its exit.
find_program(BRAKKA_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(BRAKKA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine_run.sh)
endif()
