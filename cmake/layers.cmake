# The layers are libraries of their own (platform, gateway, link, app), each linking only the
# layers below it. No target has the source root on its include path: a target's include root
# is a folder in the build tree holding links to the source folders it owns, so an include of a
# folder that the target neither owns nor links (gateway/ including app/, say) finds no file and
# the build stops there.

# vendrel_include_root(TARGET PUBLIC|PRIVATE FOLDER...): puts links to the source FOLDERs in
# TARGET's own include root and that root on its include path.
function(vendrel_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
