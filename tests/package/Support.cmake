# Shared by the package tests (cmake -P scripts).

# Runs a command and stops the test with its output when it fails.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${output}")
  endif()
endfunction()

# Runs the consumer viewer (consumer/main.cpp, however it was built; through the emulator that
# may follow, Wine for a Windows build) and checks that it ended on its own with exit code 0
# after drawing its scene.
function(check_consumer binary)
  execute_process(COMMAND ${ARGN} ${binary} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE errors TIMEOUT 60)
  message(STATUS "${binary}: ${output}${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${binary} ended with ${result}")
  endif()
  if(NOT output MATCHES "frames shown: ([0-9]+), centre ([0-9a-f]+), corner ([0-9a-f]+)")
    message(FATAL_ERROR "${binary} did not report its frames")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "${binary} showed no frame")
  endif()
  if(CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
    message(FATAL_ERROR "${binary}'s scene is not in its frames: the centre shows the background")
  endif()
endfunction()
