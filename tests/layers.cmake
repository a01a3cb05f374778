# The build refuses an include that runs back up the layers. Each probe is one line that
# includes a header and sees what its target's sources see; the probe is left out of the build,
# and its test builds it. A refused probe passes only on the compiler's word that the header is
# not found; an accepted one (a layer below) shows that the probes find what they may.
# The probes build one at a time: they share the build tree's Ninja files.

# vendrel_layer_probe(TARGET REFUSED|ACCEPTED HEADER): the probe of TARGET (a layer, or the
# simulated gateway) including HEADER.
function(vendrel_layer_probe target expect header)
  string(MAKE_C_IDENTIFIER "${target}_includes_${header}" name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  add_library(probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  if(target STREQUAL "vendrel-sim")
    # What the simulated gateway's own sources see.
    target_include_directories(probe_${name} PRIVATE
      $<TARGET_PROPERTY:vendrel-sim,INCLUDE_DIRECTORIES>)
    target_link_libraries(probe_${name} PRIVATE
      $<TARGET_PROPERTY:vendrel-sim,LINK_LIBRARIES>)
  else()
    target_link_libraries(probe_${name} PRIVATE ${target})
  endif()
  if(expect STREQUAL "REFUSED")
    set(test layers.${target}_cannot_include_${header})
  else()
    set(test layers.${target}_can_include_${header})
  endif()
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_${name})
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK build_tree LABELS unit)
  if(expect STREQUAL "REFUSED")
    # GCC: "app/flow/run.h: No such file or directory"; clang: "'app/flow/run.h' file not found".
    string(REPLACE "." "\\." pattern "${header}")
    set_tests_properties(${test} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pattern}: No such file|'${pattern}' file not found")
  endif()
endfunction()

vendrel_layer_probe(vendrel_platform REFUSED gateway/datagrams.h)
vendrel_layer_probe(vendrel_gateway REFUSED link/frame_codec.h)
vendrel_layer_probe(vendrel_gateway REFUSED app/flow/run.h)
vendrel_layer_probe(vendrel_link REFUSED gateway/udps.h)
vendrel_layer_probe(vendrel_link REFUSED app/cli/options.h)
vendrel_layer_probe(vendrel-sim REFUSED app/cli/converters.h)
vendrel_layer_probe(vendrel-sim ACCEPTED link/frame_codec.h)
vendrel_layer_probe(vendrel_app ACCEPTED gateway/udps.h)
# The rooms of app/: the command line and the output side by side, both below the run flows.
vendrel_layer_probe(vendrel_app_output REFUSED app/cli/words.h)
vendrel_layer_probe(vendrel_app_output REFUSED app/flow/run.h)
vendrel_layer_probe(vendrel_app_cli REFUSED app/flow/password.h)
vendrel_layer_probe(vendrel_app_cli REFUSED app/output/report.h)
vendrel_layer_probe(vendrel_app ACCEPTED app/cli/words.h)
vendrel_layer_probe(vendrel_app ACCEPTED app/output/report.h)
# The JSON writer links no layer, and the utility and the simulated gateway both write with it.
vendrel_layer_probe(vendrel_json REFUSED platform/platform.h)
vendrel_layer_probe(vendrel_json REFUSED app/output/report.h)
vendrel_layer_probe(vendrel_app ACCEPTED json/writer.h)
vendrel_layer_probe(vendrel-sim ACCEPTED json/writer.h)

# The one way past the include roots, "../" in a quoted include, is refused by a scan.
add_test(NAME layers.no_include_climbs_out_of_its_folder
  COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/relative_includes.cmake)
set_tests_properties(layers.no_include_climbs_out_of_its_folder PROPERTIES LABELS unit)
