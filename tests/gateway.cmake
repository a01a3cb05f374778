vendrel_unit_test(gateway_test LINK vendrel_gateway SOURCES datagrams_test.cpp request_test.cpp udps_test.cpp choice_test.cpp)
