# Lists the cases of one process-test binary and writes a ctest file that runs each case on its
# own through the namespace runner. Run as a script:
#   cmake -D TEST_BINARY=... -D RUNNER=... -D TIMEOUT=... -D OUT=... -P discover_tests.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${rc}):\n${errors}")
endif()

# The labels its sources declare: "Suite.Case label" or "Suite label" lines.
execute_process(COMMAND "${TEST_BINARY}" --harness-labels
  OUTPUT_VARIABLE declared ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --harness-labels failed (${rc}):\n${errors}")
endif()
string(REPLACE "\n" ";" declared "${declared}")
set(labelled "")
foreach(line IN LISTS declared)
  if(line MATCHES "^([^ ]+) ([^ ]+)$")
    list(APPEND "labels_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    list(APPEND labelled "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(found "")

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
    set(listed_case "${CMAKE_MATCH_1}")
    set(case "${suite}.${listed_case}")
    if(case MATCHES "(^|\\.|/)DISABLED_")
      continue()
    endif()
    # A label names "Suite.Case" or "Suite", without an instantiation's "Prefix/" and a
    # parameter's "/3".
    string(REGEX REPLACE "^[^/]*/" "" bare_suite "${suite}")
    string(REGEX REPLACE "/.*" "" bare_case "${listed_case}")
    set(labels process)
    foreach(name IN ITEMS "${bare_suite}" "${bare_suite}.${bare_case}")
      if(DEFINED "labels_${name}")
        list(APPEND labels ${labels_${name}})
        list(APPEND found "${name}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES labels)
    string(APPEND script
      "add_test([==[process.${case}]==] [==[${RUNNER}]==] [==[${TEST_BINARY}]==] "
      "[==[--gtest_filter=${case}]==])\n"
      "set_tests_properties([==[process.${case}]==] PROPERTIES LABELS [==[${labels}]==] "
      "SKIP_RETURN_CODE 77 TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
# A label whose test is not listed (a disabled test, say) is a mistake worth hearing of.
foreach(name IN LISTS labelled)
  if(NOT name IN_LIST found)
    message(FATAL_ERROR "${TEST_BINARY}: a label names ${name}, which it does not list")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
