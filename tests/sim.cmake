if(NOT CMAKE_CROSSCOMPILING)
  # The simulator's table of words against its usage, manual page and completions, read from the
  # source tree, natively.
  vendrel_unit_test(sim_words_test LINK vendrel_sim SOURCES sim_words_test.cpp)
  target_compile_definitions(sim_words_test PRIVATE VENDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
