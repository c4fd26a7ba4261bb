# The README's viewer is examples/triangle/main.cpp word for word, so that what a reader copies
# from the README is built and tested. Run by ctest:
#   cmake -DREADME=... -DEXAMPLE=... -P ReadmeExampleTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CodeBlock.cmake)
tavrix_code_block(${README} "" block)
file(READ ${EXAMPLE} example)
if(NOT block STREQUAL example)
  message(FATAL_ERROR "The README's first C++ block differs from ${EXAMPLE}")
endif()
