# The README's viewer is examples/triangle/main.cpp word for word, so that what a reader copies
# from the README is built and tested. Run by ctest:
#   cmake -DREADME=... -DEXAMPLE=... -P ReadmeExampleTest.cmake
file(READ ${README} readme)
string(FIND "${readme}" "```cpp\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no C++ example")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} block)
file(READ ${EXAMPLE} example)
if(NOT block STREQUAL example)
  message(FATAL_ERROR "The README's first C++ block differs from ${EXAMPLE}")
endif()
