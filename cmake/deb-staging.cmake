# Run by CPack in the staging folder of each package, before it packs it. A .deb follows Debian's
# rules for a package's files: manual pages compressed, and a changelog in Debian's form beside
# the project's own CHANGELOG.md.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(gzip gzip REQUIRED)

file(GLOB_RECURSE pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1)
foreach(page ${pages})
  execute_process(COMMAND ${gzip} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The documentation folder is the one that holds the copyright file.
file(GLOB_RECURSE copyright ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/copyright)
if(NOT copyright)
  message(FATAL_ERROR "deb-staging: no copyright file in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
get_filename_component(docdir ${copyright} DIRECTORY)
# SOURCE_DATE_EPOCH, where it is set, makes the date and so the package reproducible.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${docdir}/changelog
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}: see CHANGELOG.md for what it brings.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
execute_process(COMMAND ${gzip} -9nf ${docdir}/changelog COMMAND_ERROR_IS_FATAL ANY)
