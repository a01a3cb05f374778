# Run by CPack in the staging folder of each package, before it packs it.
# A .deb follows Debian's rules for a package's files: manual pages and the larger documents
# compressed, and a changelog in Debian's form that carries what CHANGELOG.md says of this
# version. A .tar.gz says which C library and C++ runtime its programs need.
find_program(gzip gzip REQUIRED)

# The documentation folder is the one that holds the copyright file.
file(GLOB_RECURSE copyright ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/copyright)
if(NOT copyright)
  message(FATAL_ERROR "package-staging: no copyright file in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
get_filename_component(docdir ${copyright} DIRECTORY)

# vendrel_wrap(OUT TEXT FIRST REST): TEXT in lines of at most 79 characters, the first begun with
# FIRST and every further one with REST.
function(vendrel_wrap out text first rest)
  string(REGEX REPLACE "[ \t\n]+" ";" words "${text}")
  set(lines "")
  set(line "${first}")
  set(empty TRUE)
  foreach(word ${words})
    string(REPLACE "<semicolon>" ";" candidate "${line} ${word}")
    string(LENGTH "${candidate}" length)
    if(empty)
      string(APPEND line "${word}")
      set(empty FALSE)
    elseif(length GREATER 79)
      string(APPEND lines "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}\n" PARENT_SCOPE)
endfunction()

# The section of CHANGELOG.md for this version, as the entries of a Debian changelog: a heading
# such as "### Added" becomes "  * Added:", each item under it "    - ...", rewrapped.
function(vendrel_debian_entries out markdown version)
  # Semicolons would split CMake's lists: they travel as a mark and come back at the end.
  file(READ ${markdown} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(inside FALSE)
  set(entries "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(inside)
        break()
      endif()
      string(FIND "${line}" "[${version}]" at)
      if(NOT at EQUAL -1)
        set(inside TRUE)
      endif()
      continue()
    endif()
    if(NOT inside)
      continue()
    endif()
    if(line MATCHES "^(### |- |$)" AND NOT item STREQUAL "")
      vendrel_wrap(wrapped "${item}" "    - " "      ")
      string(APPEND entries "${wrapped}")
      set(item "")
    endif()
    if(line MATCHES "^### (.*)")
      string(APPEND entries "  * ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)")
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +(.*)" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT item STREQUAL "")
    vendrel_wrap(wrapped "${item}" "    - " "      ")
    string(APPEND entries "${wrapped}")
  endif()
  if(entries STREQUAL "")
    message(FATAL_ERROR "package-staging: CHANGELOG.md has no section for ${version}")
  endif()
  string(REPLACE "<semicolon>" ";" entries "${entries}")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1)
  foreach(page ${pages})
    execute_process(COMMAND ${gzip} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  vendrel_debian_entries(entries ${docdir}/CHANGELOG.md ${CPACK_PACKAGE_VERSION})
  # Debian's form of the version (1.2.0~dev), as the package's own.
  # SOURCE_DATE_EPOCH, where it is set, makes the date and so the package reproducible.
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${docdir}/changelog
    "${CPACK_PACKAGE_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
    "${entries}\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")

  # Debian compresses the documents of a package that are larger than 4 kB, the changelog always;
  # the copyright file stays as it is.
  file(GLOB documents ${docdir}/*)
  foreach(document ${documents})
    file(SIZE ${document} size)
    get_filename_component(name ${document} NAME)
    if(name STREQUAL "changelog" OR (size GREATER 4096 AND NOT name STREQUAL "copyright"))
      execute_process(COMMAND ${gzip} -9nf ${document} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  # zsh completion goes where Debian's zsh looks for a package's completions.
  get_filename_component(share ${docdir}/../.. ABSOLUTE)
  file(MAKE_DIRECTORY ${share}/zsh/vendor-completions)
  file(GLOB functions ${share}/zsh/site-functions/*)
  foreach(function ${functions})
    get_filename_component(name ${function} NAME)
    file(RENAME ${function} ${share}/zsh/vendor-completions/${name})
  endforeach()
  file(REMOVE_RECURSE ${share}/zsh/site-functions)

  # What lintian would take amiss and is meant so, each with its reason in the file.
  file(MAKE_DIRECTORY ${share}/lintian/overrides)
  file(COPY_FILE ${CPACK_VENDREL_SOURCE_DIR}/dist/lintian-overrides
    ${share}/lintian/overrides/${CPACK_PACKAGE_NAME} ONLY_IF_DIFFERENT)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The newest symbol version that each program asks of glibc and of libstdc++: the oldest
  # libraries it runs with. A static program asks none.
  find_program(objdump objdump REQUIRED)
  find_program(readelf readelf REQUIRED)
  set(note "What the programs of this archive need to run, from their symbol versions:\n\n")
  file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/*)
  foreach(program ${programs})
    get_filename_component(name ${program} NAME)
    execute_process(COMMAND ${objdump} -T ${program} OUTPUT_VARIABLE symbols ERROR_QUIET)
    set(needs "")
    foreach(library GLIBC GLIBCXX)
      string(REGEX MATCHALL "${library}_[0-9]+(\\.[0-9]+)*" versions "${symbols}")
      list(REMOVE_DUPLICATES versions)
      set(newest "")
      foreach(version ${versions})
        string(REPLACE "${library}_" "" number ${version})
        if(newest STREQUAL "" OR number VERSION_GREATER newest)
          set(newest ${number})
        endif()
      endforeach()
      if(library STREQUAL "GLIBC" AND newest)
        list(APPEND needs "glibc ${newest} or newer")
      elseif(newest)
        list(APPEND needs "libstdc++ with GLIBCXX_${newest} or newer")
      endif()
    endforeach()
    if(needs)
      list(JOIN needs ", " needs)
      string(APPEND note "  bin/${name}: ${needs}\n")
    else()
      # The kernel that the C library inside it was built for, from its ABI note.
      execute_process(COMMAND ${readelf} --notes ${program} OUTPUT_VARIABLE notes ERROR_QUIET)
      string(REGEX MATCH "ABI: ([0-9.]+)" abi "${notes}")
      string(APPEND note "  bin/${name}: no shared library (a static program)")
      if(abi)
        string(REGEX REPLACE "\\.0$" "" kernel ${CMAKE_MATCH_1})
        string(APPEND note "; Linux ${kernel} or newer")
      endif()
      string(APPEND note "\n")
    endif()
  endforeach()
  file(WRITE ${docdir}/REQUIREMENTS "${note}")
endif()

# Every mode of the package is set here, whatever the tree's were: one unpacked from a release
# tarball (git archive) has its files group-writable, and file(COPY_FILE), gzip and the umask
# of file(WRITE) would carry that into the package. Programs and folders 0755, the rest 0644.
file(GLOB_RECURSE entries LIST_DIRECTORIES TRUE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(entry ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${entries})
  file(RELATIVE_PATH relative ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${entry})
  if(IS_DIRECTORY ${entry} OR relative MATCHES "^(usr/)?bin/[^/]+$")
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
