# Cross build for 64-bit Windows with Debian's MinGW-w64; the programs it makes run under Wine,
# which CTest starts them with. Installed with Tavrix as share/tavrix/mingw-w64.cmake, for the
# viewers built on it.
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The thread model is the system's choice of x86_64-w64-mingw32-g++ (Debian: win32) unless
# TAVRIX_MINGW_THREADS names one: posix (g++-mingw-w64-x86-64-posix) has std::mutex and
# std::thread, which GoogleTest needs, win32 has neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tavrix_mingw x86_64-w64-mingw32)
set(tavrix_threads "")
if(TAVRIX_MINGW_THREADS)
  set(tavrix_threads -${TAVRIX_MINGW_THREADS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVRIX_MINGW_THREADS)
set(CMAKE_C_COMPILER ${tavrix_mingw}-gcc${tavrix_threads})
set(CMAKE_CXX_COMPILER ${tavrix_mingw}-g++${tavrix_threads})
set(CMAKE_RC_COMPILER ${tavrix_mingw}-windres)

# Libraries and headers come from the MinGW tree and the prefixes given in CMAKE_PREFIX_PATH
# (libjpeg's, libpng's), programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${tavrix_mingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime is linked in (libgcc, libstdc++, winpthread): an .exe runs without DLLs of ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# So is zlib (libz-mingw-w64-dev, under libpng): its import library would come first.
if(EXISTS /usr/${tavrix_mingw}/lib/libz.a)
  set(ZLIB_LIBRARY /usr/${tavrix_mingw}/lib/libz.a CACHE FILEPATH "zlib, linked in")
  set(ZLIB_INCLUDE_DIR /usr/${tavrix_mingw}/include CACHE PATH "zlib's headers")
endif()

find_program(TAVRIX_WINE wine)
if(TAVRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRIX_WINE})
endif()
