# Process-level tests: the utility and the simulated gateway run as real processes, and every test
# case runs in a private network namespace of its own through tests/netns-run, so the fixed ports
# never collide, ctest may run the cases in parallel, and nothing reaches a real network. Where no
# namespace can be made, netns-run exits 77 and ctest reports the case as skipped.

add_library(vendrel_process_harness STATIC process/harness.cpp)
target_link_libraries(vendrel_process_harness PUBLIC vendrel_test_support)
target_compile_definitions(vendrel_process_harness PRIVATE
  VENDREL_BIN="$<TARGET_FILE:vendrel>"
  VENDREL_SIM_BIN="$<TARGET_FILE:vendrel-sim>")

set(VENDREL_NETNS_RUN ${CMAKE_CURRENT_SOURCE_DIR}/netns-run)
set(VENDREL_PROCESS_DISCOVER ${CMAKE_CURRENT_SOURCE_DIR}/process/discover_tests.cmake)

# vendrel_process_test(NAME source... [TIMEOUT seconds]): one GoogleTest binary linking the
# harness. After each build its cases are listed (listing runs no test, so it needs no
# namespace) and each becomes a ctest test "process.Suite.Case" run through netns-run, labelled
# `process`, skipped on exit code 77, with a timeout (60 s unless given).
function(vendrel_process_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  # The utility and the simulated gateway run as processes: the tests themselves use only the
  # platform layer and the version that the banner shows.
  target_link_libraries(${name} PRIVATE vendrel_process_harness vendrel_platform vendrel_version
    GTest::gtest_main)
  add_dependencies(${name} vendrel vendrel-sim)

  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D TEST_BINARY=$<TARGET_FILE:${name}>
      -D RUNNER=${VENDREL_NETNS_RUN}
      -D TIMEOUT=${arg_TIMEOUT}
      -D OUT=${listed}
      -P ${VENDREL_PROCESS_DISCOVER}
    BYPRODUCTS ${listed}
    VERBATIM)
  # Before the first build there is no list yet: a placeholder test says so instead of silence.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(process.${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

vendrel_process_test(sim_test process/sim_test.cpp)
target_link_libraries(sim_test PRIVATE vendrel_gateway vendrel_link)
vendrel_process_test(vendrel_udp_test process/vendrel_udp_test.cpp)
vendrel_process_test(vendrel_tcp_test process/vendrel_tcp_test.cpp)
vendrel_process_test(vendrel_hostile_test process/vendrel_hostile_test.cpp)
vendrel_process_test(vendrel_random_lines_test process/vendrel_random_lines_test.cpp TIMEOUT 400)
vendrel_process_test(vendrel_interfaces_test process/vendrel_interfaces_test.cpp)
# The half-closing peer runs the utility 300 times, 50 at once: room for a small machine.
vendrel_process_test(vendrel_faults_test process/vendrel_faults_test.cpp process/pty_driver.cpp
  TIMEOUT 180)
