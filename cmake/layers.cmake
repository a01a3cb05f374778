# The layers are libraries of their own (platform, gateway, link, app), each linking only the
# layers below it. No target has the source root on its include path: a target's include root
# is a folder in the build tree holding links to the source folders it owns, so an include of a
# folder that the target neither owns nor links (gateway/ including app/, say) finds no file and
# the build stops there.

# vendrel_include_root(TARGET PUBLIC|PRIVATE FOLDER...): puts links to the source FOLDERs in
# TARGET's own include root and that root on its include path.
function(vendrel_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # The root holds these links and no others: one left by an earlier configure, to a folder the
  # target no longer owns, goes (the link only, never what it points to).
  file(GLOB old LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS old)
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    # A nested folder (tests/support) gets real folders above its link.
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
