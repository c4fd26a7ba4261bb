# Installs the build tree, moves the installed tree elsewhere, and builds the consumer viewer with
# the compiler and pkg-config alone, `g++ main.cpp $(pkg-config --cflags --libs tavrix)`, with
# and without --static; runs each build on the test display.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DLIBDIR=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DVERSION=... -P PkgConfigTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed
  --config ${CONFIG})
# The paths in tavrix.pc must not depend on where it was installed.
set(prefix ${WORK_DIR}/moved)
file(RENAME ${WORK_DIR}/installed ${prefix})
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)

execute_process(COMMAND pkg-config --modversion tavrix OUTPUT_VARIABLE found_version
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND pkg-config --variable=pcfiledir tavrix OUTPUT_VARIABLE found_in
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT found_version STREQUAL VERSION OR NOT found_in STREQUAL "${prefix}/${LIBDIR}/pkgconfig")
  message(FATAL_ERROR "pkg-config found tavrix ${found_version} in '${found_in}', not "
    "${VERSION} in ${prefix}/${LIBDIR}/pkgconfig")
endif()

# The one command a user without CMake types, beside main.cpp (plus the
# sanitizers' flags of a sanitized build).
file(COPY ${CONSUMER_SOURCE}/main.cpp DESTINATION ${WORK_DIR})
set(ENV{CXX} ${CXX_COMPILER})
set(ENV{CXXFLAGS} "${CXX_FLAGS}")
foreach(mode shared static)
  if(mode STREQUAL static)
    set(static --static)
  else()
    set(static "")
  endif()
  run("Building with pkg-config ${static}" sh -c
    "flags=$(pkg-config --cflags --libs ${static} tavrix) && \"$CXX\" $CXXFLAGS main.cpp -o viewer-${mode} $flags"
    WORKING_DIRECTORY ${WORK_DIR})
  check_consumer(${WORK_DIR}/viewer-${mode})
endforeach()
