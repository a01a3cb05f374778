# link tests
vendrel_unit_test(frame_codec_test LINK vendrel_link SOURCES frame_codec_test.cpp)
vendrel_unit_test(motor_message_test LINK vendrel_link SOURCES motor_message_test.cpp)
vendrel_unit_test(orv_socket_test LINK vendrel_link SOURCES orv_socket_test.cpp)
vendrel_unit_test(consumers_test LINK vendrel_link SOURCES consumers_test.cpp)

# The same codec tests on the portable 8-byte scan, which x86-64 and AArch64 builds never take.
add_executable(frame_codec_portable_test frame_codec_test.cpp
  ${CMAKE_SOURCE_DIR}/link/frame_codec.cpp)
target_compile_definitions(frame_codec_portable_test PRIVATE VENDREL_PORTABLE_SCAN)
target_include_directories(frame_codec_portable_test PRIVATE
  $<TARGET_PROPERTY:vendrel_link,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(frame_codec_portable_test PRIVATE vendrel_test_support GTest::gtest_main)
gtest_discover_tests(frame_codec_portable_test TEST_PREFIX portable. DISCOVERY_TIMEOUT 60
  DISCOVERY_MODE ${VENDREL_DISCOVERY_MODE} NO_PRETTY_VALUES PROPERTIES LABELS unit)
