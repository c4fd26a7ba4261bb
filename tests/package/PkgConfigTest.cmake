# Installs the build tree, moves the installed tree elsewhere, and builds the consumer viewer with
# the compiler and pkg-config alone, `g++ main.cpp $(pkg-config --cflags --libs tavrix)`, with
# and without --static; runs each build on the test display. The flags name no C++ standard:
# with OTHER_CXX_COMPILER, the viewer built under C++14 stops at the headers' own message, and
# builds and runs under C++17 and C++20. For Windows, PREFIX_PATH names the prefixes of the
# dependencies' pkg-config files and EMULATOR runs the viewer.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DLIBDIR=... -DCXX_COMPILER=... [-DOTHER_CXX_COMPILER=...] -DCXX_FLAGS=... -DVERSION=...
#   [-DPREFIX_PATH=... -DEMULATOR=... -DEXECUTABLE_SUFFIX=.exe] -P PkgConfigTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed
  --config ${CONFIG})
# The paths in tavrix.pc must not depend on where it was installed.
set(prefix ${WORK_DIR}/moved)
file(RENAME ${WORK_DIR}/installed ${prefix})
set(pkg_config_path ${prefix}/${LIBDIR}/pkgconfig)
foreach(dependency IN LISTS PREFIX_PATH)
  string(APPEND pkg_config_path ":${dependency}/lib/pkgconfig")
endforeach()
set(ENV{PKG_CONFIG_PATH} ${pkg_config_path})
# A cross build takes no pkg-config file of the build machine's own.
if(PREFIX_PATH)
  set(ENV{PKG_CONFIG_LIBDIR} ${pkg_config_path})
endif()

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
  check_consumer(${WORK_DIR}/viewer-${mode}${EXECUTABLE_SUFFIX} ${EMULATOR})
endforeach()

# A standard in the flags could lower a newer one of the user's.
execute_process(COMMAND pkg-config --cflags --static tavrix OUTPUT_VARIABLE cflags)
if(cflags MATCHES "-std=")
  message(FATAL_ERROR "tavrix.pc's flags choose a C++ standard: ${cflags}")
endif()

if(OTHER_CXX_COMPILER)
  set(ENV{CXX} ${OTHER_CXX_COMPILER})
  set(build "flags=$(pkg-config --cflags --libs tavrix) && \"$CXX\" $CXXFLAGS main.cpp -o viewer-$0 $flags")
  foreach(standard c++17 c++20)
    set(ENV{CXXFLAGS} "-std=${standard}")
    run("Building with pkg-config and ${OTHER_CXX_COMPILER} -std=${standard}" sh -c "${build}"
      ${standard} WORKING_DIRECTORY ${WORK_DIR})
    check_consumer(${WORK_DIR}/viewer-${standard})
  endforeach()
  set(ENV{CXXFLAGS} -std=c++14)
  execute_process(COMMAND sh -c "${build}" c++14 WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${output}")
  set(expected "TavrixWin32.h:[0-9]+:[0-9]+: error: .*C\\+\\+17")
  if(result EQUAL 0 OR NOT first_error MATCHES "${expected}")
    message(FATAL_ERROR "Under C++14 the first error is not the headers' one naming C++17 "
      "(${result}): '${first_error}'\n${output}")
  endif()
  message(STATUS "Under C++14: ${first_error}")
endif()
