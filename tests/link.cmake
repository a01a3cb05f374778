# link tests
vendrel_unit_test(frame_codec_test LINK vendrel_link SOURCES frame_codec_test.cpp)
vendrel_unit_test(motor_message_test LINK vendrel_link SOURCES motor_message_test.cpp)
vendrel_unit_test(orv_socket_test LINK vendrel_link SOURCES orv_socket_test.cpp)
vendrel_unit_test(consumers_test LINK vendrel_link SOURCES consumers_test.cpp)
