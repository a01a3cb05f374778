# The tests of app/, in the rooms of the code they test: the command line (cli), the run flows
# (flow) and the output (output).
vendrel_unit_test(converters_test LINK vendrel_app_cli SOURCES app/cli/converters_test.cpp)
vendrel_unit_test(motor_list_test LINK vendrel_app_cli SOURCES app/cli/motor_list_test.cpp)
vendrel_unit_test(input_hints_test LINK vendrel_app_cli SOURCES app/cli/input_hints_test.cpp)
vendrel_unit_test(options_test LINK vendrel_app vendrel_version
  SOURCES app/cli/scan_test.cpp app/cli/read_command_test.cpp app/flow/access_value_test.cpp)
vendrel_unit_test(long_options_test LINK vendrel_app
  SOURCES app/cli/long_options_test.cpp app/flow/dry_run_test.cpp)
vendrel_unit_test(status_line_test LINK vendrel_app_output SOURCES app/output/status_line_test.cpp)
vendrel_unit_test(reach_test LINK vendrel_app SOURCES app/flow/reach_test.cpp)
vendrel_unit_test(each_devices_test LINK vendrel_app_cli SOURCES app/cli/each_devices_test.cpp)
if(NOT CMAKE_CROSSCOMPILING)
  # nlohmann-json is the build machine's, header-only: the JSON is read back natively.
  find_package(nlohmann_json 3 REQUIRED)
  vendrel_unit_test(report_test LINK vendrel_app_output nlohmann_json::nlohmann_json
    SOURCES app/output/report_test.cpp)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  # The manual page and the completion are read from the source tree, natively.
  vendrel_unit_test(words_test LINK vendrel_app SOURCES app/cli/words_test.cpp)
  target_compile_definitions(words_test PRIVATE VENDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
