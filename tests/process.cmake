# Process-level tests: the utility and the simulated gateway run as real processes, and every test
# case runs in a private network namespace of its own through tests/netns-run, so the fixed ports
# never collide, ctest may run the cases in parallel, and nothing reaches a real network. Where no
# namespace can be made, netns-run exits 77 and ctest reports the case as skipped.

# The sim's log, capture and state are JSON, read with a real parser (Debian: nlohmann-json3-dev).
find_package(nlohmann_json 3 REQUIRED)

# The harness, one room per concern; tests include tests/process/harness.h. Its peers of the sim
# speak the datagrams and frames and it reads hex with the product's own helpers, so it links
# those layers.
add_library(vendrel_process_harness STATIC
  process/files.cpp
  process/labels.cpp
  process/spawn.cpp
  process/run.cpp
  process/programs.cpp
  process/namespace_check.cpp
  process/namespaces.cpp
  process/sim_control.cpp
  process/peers.cpp
  process/pty_driver.cpp)
vendrel_include_root(vendrel_process_harness PUBLIC tests/process)
target_link_libraries(vendrel_process_harness PUBLIC GTest::gtest vendrel_test_support
  vendrel_gateway vendrel_link vendrel_platform vendrel_version nlohmann_json::nlohmann_json)
target_compile_definitions(vendrel_process_harness PRIVATE
  VENDREL_BIN="$<TARGET_FILE:vendrel>"
  VENDREL_SIM_BIN="$<TARGET_FILE:vendrel-sim>")

set(VENDREL_NETNS_RUN ${CMAKE_CURRENT_SOURCE_DIR}/netns-run)
set(VENDREL_PROCESS_DISCOVER ${CMAKE_CURRENT_SOURCE_DIR}/process/discover_tests.cmake)
set(VENDREL_PROCESS_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/process/main.cpp)

# vendrel_process_test(NAME source... [TIMEOUT seconds]): one GoogleTest binary linking the
# harness. After each build its cases are listed (listing runs no test, so it needs no
# namespace) and each becomes a ctest test "process.Suite.Case" run through netns-run, labelled
# `process` and whatever its source declares (tests/process/labels.h), skipped on exit code 77,
# with a timeout (60 s unless given). Its main (process/main.cpp) also prints those labels.
function(vendrel_process_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS} ${VENDREL_PROCESS_MAIN})
  # The utility and the simulated gateway run as processes: the tests themselves use only the
  # platform layer and the version that the banner shows.
  target_link_libraries(${name} PRIVATE vendrel_process_harness vendrel_platform vendrel_version
    GTest::gtest)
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
vendrel_process_test(sim_bounds_test process/sim_bounds_test.cpp)
vendrel_process_test(vendrel_udp_test process/vendrel_udp_test.cpp)
vendrel_process_test(vendrel_tcp_test process/vendrel_tcp_test.cpp)
vendrel_process_test(vendrel_hostile_test process/vendrel_hostile_test.cpp)
vendrel_process_test(vendrel_random_lines_test process/vendrel_random_lines_test.cpp TIMEOUT 400)
vendrel_process_test(vendrel_interfaces_test process/vendrel_interfaces_test.cpp)
# The half-closing peer runs the utility 300 times, 50 at once: room for a small machine.
vendrel_process_test(vendrel_faults_test process/vendrel_faults_test.cpp TIMEOUT 180)
vendrel_process_test(vendrel_words_test process/vendrel_words_test.cpp)
vendrel_process_test(vendrel_endings_test process/vendrel_endings_test.cpp)
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(vendrel_words_test PRIVATE nlohmann_json::nlohmann_json)
vendrel_process_test(vendrel_interface_choice_test process/vendrel_interface_choice_test.cpp)
target_link_libraries(vendrel_interface_choice_test PRIVATE vendrel_gateway nlohmann_json::nlohmann_json)
vendrel_process_test(vendrel_fleet_test process/vendrel_fleet_test.cpp)
target_link_libraries(vendrel_fleet_test PRIVATE vendrel_gateway nlohmann_json::nlohmann_json)
vendrel_process_test(vendrel_page_test process/vendrel_page_test.cpp)
target_link_libraries(vendrel_page_test PRIVATE nlohmann_json::nlohmann_json)
vendrel_process_test(vendrel_each_test process/vendrel_each_test.cpp)
target_link_libraries(vendrel_each_test PRIVATE nlohmann_json::nlohmann_json)
vendrel_process_test(vendrel_pointers_test process/vendrel_pointers_test.cpp)
target_link_libraries(vendrel_pointers_test PRIVATE vendrel_gateway)
vendrel_process_test(neighbour_table_test process/neighbour_table_test.cpp)
target_link_libraries(neighbour_table_test PRIVATE vendrel_gateway nlohmann_json::nlohmann_json)
