# Installs the build tree into WORK_DIR/prefix, builds the consumer project against that prefix
# only, runs it and checks that it ended on its own with exit code 0 after drawing its scene.
# Then asks for other versions: any 1.x that is not newer than this one must be accepted.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DGENERATOR=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DVERSION=... -P InstalledPackageTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

# Nothing but the prefix: no package registry, no system-wide copy of Tavrix.
function(configure_consumer build wanted result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${build}
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG}
    -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DTAVRIX_VERSION_WANTED=${wanted}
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

# The consumer as users build it, asking for the version it was written for.
set(consumer_build ${WORK_DIR}/consumer)
configure_consumer(${consumer_build} 1.1 result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring the consumer failed (${result}):\n${output}")
endif()
check_found_in_prefix(${consumer_build})
run("Building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} --config ${CONFIG})
check_consumer(${consumer_build}/tavrix_consumer)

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
  configure_consumer(${build} ${wanted} result output)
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
