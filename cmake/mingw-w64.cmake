# Cross build for 64-bit Windows with Debian's MinGW-w64 (the win32 thread model); the programs
# it makes run under Wine, which CTest starts them with.
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tavrix_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tavrix_mingw}-gcc)
set(CMAKE_CXX_COMPILER ${tavrix_mingw}-g++)
set(CMAKE_RC_COMPILER ${tavrix_mingw}-windres)

# Libraries and headers come from the MinGW tree and the prefixes given in CMAKE_PREFIX_PATH
# (libjpeg's), programs from the host.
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
