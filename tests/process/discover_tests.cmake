# Lists the cases of one process-test binary and writes a ctest file that runs each case on its
# own through the namespace runner. Run as a script:
#   cmake -D TEST_BINARY=... -D RUNNER=... -D TIMEOUT=... -D OUT=... -P discover_tests.cmake
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${rc}):\n${errors}")
endif()

# The listing has "Suite." lines, each followed by "  Case" lines; both may carry a "  # ..."
# comment for typed and parameterised tests.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(case "${suite}.${CMAKE_MATCH_1}")
    if(case MATCHES "(^|\\.|/)DISABLED_")
      continue()
    endif()
    string(APPEND script
      "add_test([==[process.${case}]==] [==[${RUNNER}]==] [==[${TEST_BINARY}]==] "
      "[==[--gtest_filter=${case}]==])\n"
      "set_tests_properties([==[process.${case}]==] PROPERTIES LABELS process "
      "SKIP_RETURN_CODE 77 TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
