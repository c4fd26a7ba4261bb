# Tavrix inside another project (subproject/, through add_subdirectory with CXX_COMPILER and
# through FetchContent with OTHER_CXX_COMPILER, whose default standard is older than C++17): it
# builds its libraries and nothing else (no tests, benchmarks, examples or demo, no test library
# looked for), leaves the project's build type alone and installs no demo. Built on its own,
# the tree defaults to RelWithDebInfo, and the README's configure, build and install work where
# the tests' and benchmarks' packages cannot be found; asked for, the tests then stop the
# configure with the missing package's name.
# Run by ctest: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#   -DCXX_COMPILER=... [-DOTHER_CXX_COMPILER=...] -P SubprojectTest.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})

function(cached_build_type build out)
  file(STRINGS ${build}/CMakeCache.txt line REGEX "^CMAKE_BUILD_TYPE:")
  string(REGEX REPLACE "^[^=]*=" "" type "${line}")
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

# The packages of the tests and the benchmarks, made impossible to find.
set(test_packages_missing)
foreach(package GTest benchmark)
  list(APPEND test_packages_missing -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()

# Each case: a name, the project configured, its -DCMAKE_BUILD_TYPE (or -), the build type its
# cache must hold afterwards (or -), whether it is built and judged as an embedding project,
# and whether it takes Tavrix in with FetchContent and OTHER_CXX_COMPILER.
set(cases
  embedded-debug ${CMAKE_CURRENT_LIST_DIR}/subproject Debug Debug YES NO
  embedded-untyped ${CMAKE_CURRENT_LIST_DIR}/subproject - - NO NO
  top-level ${SOURCE_DIR} - RelWithDebInfo NO NO)
if(OTHER_CXX_COMPILER)
  list(APPEND cases fetched-untyped ${CMAKE_CURRENT_LIST_DIR}/subproject - - YES YES)
endif()
while(cases)
  list(POP_FRONT cases name source type expected built fetched)
  set(build ${WORK_DIR}/${name})
  set(compiler ${CXX_COMPILER})
  if(fetched)
    set(compiler ${OTHER_CXX_COMPILER})
  endif()
  set(args -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${compiler} -DTAVRIX_SOURCE=${SOURCE_DIR} -DTAVRIX_FETCH=${fetched})
  if(NOT type STREQUAL "-")
    list(APPEND args -DCMAKE_BUILD_TYPE=${type})
  endif()
  if(built)
    # Looking for a test library at all is an error here (libpng is none: the libraries read
    # and write PNG files with it).
    list(APPEND args ${test_packages_missing})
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

    # On a display of its own: this test builds for long without the test display's lock, and
    # a window of its viewer there would take the focus and the keys from the tests that hold it.
    check_consumer(${build}/viewer ${SOURCE_DIR}/tools/with-xvfb.sh)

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

# The README's build on a machine with the demo's packages alone: the parts that are on by
# default and need more are skipped with a note; configure, build and install succeed.
set(build ${WORK_DIR}/readme)
set(prefix ${WORK_DIR}/readme-prefix)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${test_packages_missing}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "Skipping the tests: missing GoogleTest"
   OR NOT output MATCHES "Skipping the benchmarks: missing Google Benchmark")
  message(FATAL_ERROR "readme: the configure did not skip the tests and benchmarks with a "
    "note (${result}):\n${output}")
endif()
run("Building readme" ${CMAKE_COMMAND} --build ${build} --parallel 2)
run("Installing readme" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
foreach(file lib/cmake/Tavrix/TavrixConfig.cmake bin/tavrix-demo share/tavrix/tekstura.jpg
    share/tavrix/lsan.supp)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "readme: ${file} was not installed")
  endif()
endforeach()
message(STATUS "readme: built and installed without the tests' and benchmarks' packages")

# Asked for on that machine, the tests or the benchmarks stop the configure, naming the package.
set(cases
  -DTAVRIX_BUILD_TESTS=ON "TAVRIX_BUILD_TESTS is ON, but the tests need[^.]*GoogleTest"
  -DTAVRIX_BUILD_BENCH=ON "TAVRIX_BUILD_BENCH is ON, but the benchmarks need[^.]*Google Benchmark")
while(cases)
  list(POP_FRONT cases asked message)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/asked -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    ${test_packages_missing} -DTAVRIX_BUILD_TESTS=OFF -DTAVRIX_BUILD_BENCH=OFF ${asked}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(result EQUAL 0 OR NOT output MATCHES "${message}")
    message(FATAL_ERROR "${asked} with the package missing: no configure error naming it "
      "(${result}):\n${output}")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR}/asked)
  message(STATUS "${asked}: the configure stops, naming the missing package")
endwhile()
