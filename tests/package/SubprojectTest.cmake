# Tavrix inside another project (subproject/, through add_subdirectory): it builds its libraries
# and nothing else (no tests, benchmarks, examples or demo, no test library looked for), leaves
# the project's build type alone and installs no demo. Built on its own, the tree defaults to
# RelWithDebInfo.
# Run by ctest: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#   -DCXX_COMPILER=... -P SubprojectTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})

function(cached_build_type build out)
  file(STRINGS ${build}/CMakeCache.txt line REGEX "^CMAKE_BUILD_TYPE:")
  string(REGEX REPLACE "^[^=]*=" "" type "${line}")
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

# Each case: a name, the project configured, its -DCMAKE_BUILD_TYPE (or -), the build type its
# cache must hold afterwards (or -), and whether it is built and judged as an embedding project.
set(cases
  embedded-debug ${CMAKE_CURRENT_LIST_DIR}/subproject Debug Debug YES
  embedded-untyped ${CMAKE_CURRENT_LIST_DIR}/subproject - - NO
  top-level ${SOURCE_DIR} - RelWithDebInfo NO)
while(cases)
  list(POP_FRONT cases name source type expected built)
  set(build ${WORK_DIR}/${name})
  set(args -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DTAVRIX_SOURCE=${SOURCE_DIR})
  if(NOT type STREQUAL "-")
    list(APPEND args -DCMAKE_BUILD_TYPE=${type})
  endif()
  if(built)
    # Looking for a test library at all is an error here (libpng is none: the libraries read
    # and write PNG files with it).
    foreach(package GTest benchmark)
      list(APPEND args -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
    endforeach()
  endif()
  run("Configuring ${name}" ${CMAKE_COMMAND} ${args})

  if(expected STREQUAL "-")
    set(expected "")
  endif()
  cached_build_type(${build} cached)
  if(NOT cached STREQUAL expected)
    message(FATAL_ERROR "${name}: the cache holds the build type '${cached}', not '${expected}'")
  endif()

  if(built)
    run("Building ${name}" ${CMAKE_COMMAND} --build ${build} --parallel 2)

    file(STRINGS ${build}/tavrix-targets.txt targets)
    set(libraries "")
    foreach(line IN LISTS targets)
      string(REPLACE " " ";" line "${line}")
      list(GET line 0 target)
      list(GET line 1 target_type)
      # Libraries of the demo, the tests and the tools are no more wanted than their programs.
      if(NOT target_type MATCHES "^(STATIC|INTERFACE|OBJECT)_LIBRARY$"
         OR target MATCHES "^tavrix_(app|image_files|test_support|texture_test_support)$")
        message(FATAL_ERROR "${name}: Tavrix defined ${target} (${target_type})")
      endif()
      list(APPEND libraries ${target})
    endforeach()
    foreach(library tavrix tavrix_platform tavrix_viewform tavrix_texture)
      if(NOT library IN_LIST libraries)
        message(FATAL_ERROR "${name}: Tavrix did not define its library ${library}")
      endif()
    endforeach()

    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N
      OUTPUT_VARIABLE tests ERROR_VARIABLE tests)
    if(NOT tests MATCHES "Total Tests: 0")
      message(FATAL_ERROR "${name}: Tavrix registered tests:\n${tests}")
    endif()
    file(GLOB_RECURSE made RELATIVE ${build} ${build}/tavrix/*tekstura.jpg
      ${build}/tavrix/*tavrix-demo ${build}/tavrix/*make_texture ${build}/tavrix/*_test
      ${build}/tavrix/*_bench)
    if(made)
      message(FATAL_ERROR "${name}: the build made ${made}")
    endif()

    check_consumer(${build}/viewer)

    set(prefix ${WORK_DIR}/${name}-prefix)
    run("Installing ${name}" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
    file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
    foreach(file IN LISTS installed)
      if(file MATCHES "tavrix-demo|tekstura")
        message(FATAL_ERROR "${name}: the demo was installed: ${file}")
      endif()
    endforeach()
    if(NOT installed MATCHES "libtavrix_platform.a")
      message(FATAL_ERROR "${name}: the libraries were not installed: ${installed}")
    endif()
  endif()
  message(STATUS "${name}: build type '${cached}'")
endwhile()
