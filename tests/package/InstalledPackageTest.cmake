# Installs the build tree into WORK_DIR/prefix, builds the consumer project against that prefix
# only, runs it and checks that it ended on its own with exit code 0 after drawing its scene.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DGENERATOR=... -DCXX_COMPILER=... -DCXX_FLAGS=... -P InstalledPackageTest.cmake
cmake_minimum_required(VERSION 3.16)

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${output}")
  endif()
endfunction()

run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

# Nothing but the prefix: no package registry, no system-wide copy of Tavrix.
run("Configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer_build}
  -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG}
  -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
file(STRINGS ${consumer_build}/CMakeCache.txt tavrix_dir REGEX "^Tavrix_DIR:")
string(FIND "${tavrix_dir}" "=${prefix}/" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The consumer found Tavrix outside ${prefix}: ${tavrix_dir}")
endif()

run("Building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} --config ${CONFIG})

execute_process(COMMAND ${consumer_build}/tavrix_consumer RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
message(STATUS "The consumer: ${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The consumer ended with ${result}")
endif()
if(NOT output MATCHES "frames shown: ([0-9]+), centre ([0-9a-f]+), corner ([0-9a-f]+)")
  message(FATAL_ERROR "The consumer did not report its frames")
endif()
if(CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "The consumer showed no frame")
endif()
if(CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
  message(FATAL_ERROR "The consumer's scene is not in its frames: the centre shows the background")
endif()
