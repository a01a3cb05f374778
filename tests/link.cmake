# link tests
vendrel_unit_test(frame_codec_test frame_codec_test.cpp)
vendrel_unit_test(orv_socket_test orv_socket_test.cpp)
vendrel_unit_test(consumers_test consumers_test.cpp)
