# link tests
vendrel_unit_test(frame_codec_test frame_codec_test.cpp)
