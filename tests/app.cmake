vendrel_unit_test(converters_test LINK vendrel_app SOURCES converters_test.cpp)
vendrel_unit_test(motor_list_test LINK vendrel_app SOURCES motor_list_test.cpp)
vendrel_unit_test(options_test LINK vendrel_app vendrel_version
  SOURCES options_test.cpp access_value_test.cpp)
