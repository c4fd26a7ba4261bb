# Installs the build tree and builds a program that reads a mesh against the installed mesh
# component: through find_package(Tavrix COMPONENTS mesh) and through pkg-config's tavrix-mesh
# (`g++ main.cpp $(pkg-config --cflags --libs tavrix-mesh)`); runs both. The core package's
# own link line names no importer library: only the mesh component brings assimp.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -DGENERATOR=... -DLIBDIR=...
#   -DCXX_COMPILER=... -DCXX_FLAGS=... -P MeshPackageTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

function(check_reads binary)
  execute_process(COMMAND ${binary} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "8 vertices, 12 triangles\n")
    message(FATAL_ERROR "${binary} ended with ${result}: ${output}")
  endif()
  message(STATUS "${binary}: ${output}")
endfunction()

run("Configuring the mesh consumer" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/mesh-consumer
  -B ${WORK_DIR}/consumer -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${CONFIG} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("Building the mesh consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer --config ${CONFIG})
check_reads(${WORK_DIR}/consumer/tavrix_mesh_consumer)

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND pkg-config --libs --static tavrix OUTPUT_VARIABLE core_libs
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR core_libs MATCHES "assimp|tavrix_mesh")
  message(FATAL_ERROR "tavrix.pc links the mesh library or its importer (${result}): ${core_libs}")
endif()
set(ENV{CXX} ${CXX_COMPILER})
set(ENV{CXXFLAGS} "${CXX_FLAGS}")
run("Building with pkg-config tavrix-mesh" sh -c
  "flags=$(pkg-config --cflags --libs tavrix-mesh) && \"$CXX\" $CXXFLAGS \"$0\" -o viewer $flags"
  ${CMAKE_CURRENT_LIST_DIR}/mesh-consumer/main.cpp WORKING_DIRECTORY ${WORK_DIR})
check_reads(${WORK_DIR}/viewer)
