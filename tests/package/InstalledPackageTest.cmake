# Installs the build tree into WORK_DIR/prefix, builds the consumer project against that prefix
# only, runs it and checks that it ended on its own with exit code 0 after drawing its scene.
# The consumer sets no C++ standard: it is built with CXX_COMPILER and, when given, with
# OTHER_CXX_COMPILER (one whose default standard is older than C++17). In a sanitized build
# (SANITIZE) the consumer's own test runs as the guide sets it up, with the installed
# suppressions and nothing of this project's environment. Then asks for other versions: any
# 1.x that is not newer than this one must be accepted. For Windows, TOOLCHAIN names the
# installed toolchain file (relative to the prefix), PREFIX_PATH adds the prefixes of the
# dependencies and EMULATOR runs the consumer.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DGENERATOR=... -DCXX_COMPILER=... [-DOTHER_CXX_COMPILER=...] -DSANITIZE=... -DVERSION=...
#   [-DTOOLCHAIN=... -DPREFIX_PATH=... -DEMULATOR=... -DEXECUTABLE_SUFFIX=.exe]
#   -P InstalledPackageTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

# Nothing but the prefix: no package registry, no system-wide copy of Tavrix. For Windows the
# installed toolchain file chooses the compiler, as it does for a user.
function(configure_consumer build wanted compiler result_var output_var)
  if(TOOLCHAIN)
    set(compiler_choice -DCMAKE_TOOLCHAIN_FILE=${prefix}/${TOOLCHAIN})
  else()
    set(compiler_choice -DCMAKE_CXX_COMPILER=${compiler})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${build}
    -G ${GENERATOR} ${compiler_choice} -DCMAKE_BUILD_TYPE=${CONFIG}
    -DVIEWER_SANITIZE=${SANITIZE} "-DCMAKE_PREFIX_PATH=${prefix};${PREFIX_PATH}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    -DTAVRIX_VERSION_WANTED=${wanted}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

function(check_found_in_prefix build)
  file(STRINGS ${build}/CMakeCache.txt tavrix_dir REGEX "^Tavrix_DIR:")
  string(FIND "${tavrix_dir}" "=${prefix}/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The consumer found Tavrix outside ${prefix}: ${tavrix_dir}")
  endif()
endfunction()

# The consumer as users build it, asking for the version it was written for, with each
# compiler.
set(compilers ${CXX_COMPILER})
if(OTHER_CXX_COMPILER)
  list(APPEND compilers ${OTHER_CXX_COMPILER})
endif()
foreach(compiler IN LISTS compilers)
  get_filename_component(name ${compiler} NAME)
  set(consumer_build ${WORK_DIR}/consumer-${name})
  configure_consumer(${consumer_build} 1.1 ${compiler} result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring the consumer with ${name} failed (${result}):\n${output}")
  endif()
  check_found_in_prefix(${consumer_build})
  run("Building the consumer with ${name}" ${CMAKE_COMMAND} --build ${consumer_build}
    --config ${CONFIG})
  check_consumer(${consumer_build}/tavrix_consumer${EXECUTABLE_SUFFIX} ${EMULATOR})
  # The core package links no importer library: only its mesh component brings assimp.
  if(NOT TOOLCHAIN)
    execute_process(COMMAND readelf -d ${consumer_build}/tavrix_consumer OUTPUT_VARIABLE needed
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT needed MATCHES "NEEDED" OR needed MATCHES "libassimp")
      message(FATAL_ERROR "The core package's consumer links assimp:\n${needed}")
    endif()
  endif()
endforeach()

# The user's sanitized test (of the first build), on its own: none of this project's sanitizer
# settings reach it.
if(SANITIZE)
  get_filename_component(name ${CXX_COMPILER} NAME)
  foreach(variable ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS LD_PRELOAD)
    unset(ENV{${variable}})
  endforeach()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/consumer-${name}
    --output-on-failure
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The user's sanitized test of the viewer failed:\n${output}")
  endif()
  message(STATUS "The user's sanitized test:\n${output}")
endif()

# Versions asked for, and whether this one must satisfy them.
string(REGEX MATCH "^[0-9]+" major ${VERSION})
math(EXPR next_major "${major} + 1")
math(EXPR older_major "${major} - 1")
set(cases
  "${major}" YES
  "${major}.0" YES
  "${VERSION}" YES
  "${major}.99" NO
  "${next_major}" NO
  "${older_major}.9" NO)
while(cases)
  list(POP_FRONT cases wanted accepted)
  set(build ${WORK_DIR}/version-${wanted})
  configure_consumer(${build} ${wanted} ${CXX_COMPILER} result output)
  if(accepted)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "find_package(Tavrix ${wanted}) did not accept ${VERSION}:\n${output}")
    endif()
    check_found_in_prefix(${build})
  elseif(result EQUAL 0
         OR NOT output MATCHES "considered but not accepted"
         OR NOT output MATCHES "${prefix}/[^\n]*TavrixConfig.cmake, version: ${VERSION}")
    message(FATAL_ERROR "find_package(Tavrix ${wanted}) should have rejected the installed "
      "${VERSION} for its version:\n${output}")
  endif()
  message(STATUS "find_package(Tavrix ${wanted}): accepted ${accepted}")
endwhile()
