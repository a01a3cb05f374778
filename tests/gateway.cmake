vendrel_unit_test(gateway_test datagrams_test.cpp udps_test.cpp choice_test.cpp)
