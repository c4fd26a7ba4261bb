# Installs the build tree into WORK_DIR/prefix and builds the ImGui consumer (imgui-consumer)
# against it twice: with CMake, find_package(Tavrix COMPONENTS imgui), and with pkg-config alone,
# `$(pkg-config --cflags --libs tavrix-imgui)`; runs each and checks that its widgets were drawn.
# Run by ctest: cmake -DBUILD_DIR=... -DCONFIG=... -DCONSUMER_SOURCE=... -DWORK_DIR=...
#   -DGENERATOR=... -DLIBDIR=... -DCXX_COMPILER=... -DCXX_FLAGS=... -P ImGuiPackageTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

function(check_widgets binary)
  execute_process(COMMAND ${binary} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE errors TIMEOUT 60)
  message(STATUS "${binary}: ${output}${errors}")
  if(NOT result EQUAL 0 OR NOT output MATCHES "widget frames: ([0-9]+), inside ([0-9a-f]+), outside ([0-9a-f]+)")
    message(FATAL_ERROR "${binary} ended with ${result} without reporting its frames")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
    message(FATAL_ERROR "${binary} drew no widgets")
  endif()
endfunction()

set(build ${WORK_DIR}/cmake-build)
run("Configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("Building the consumer" ${CMAKE_COMMAND} --build ${build} --config ${CONFIG})
check_widgets(${build}/tavrix_imgui_consumer)

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{CXX} ${CXX_COMPILER})
set(ENV{CXXFLAGS} "${CXX_FLAGS}")
run("Building with pkg-config" sh -c
  "flags=$(pkg-config --cflags --libs tavrix-imgui) && \"$CXX\" $CXXFLAGS ${CONSUMER_SOURCE}/main.cpp -o viewer $flags"
  WORKING_DIRECTORY ${WORK_DIR})
check_widgets(${WORK_DIR}/viewer)
