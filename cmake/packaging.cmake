# What a user gets: the install rules, the Windows version resource, and the packages that the
# `package` target makes through CPack (Linux: a .deb and a .tar.gz; Windows: a .zip). Every
# version in them comes from project() and VENDREL_PRERELEASE (CMakeLists.txt).
include(GNUInstallDirs)

set(VENDREL_PACKAGE_CONTACT "vendrel maintainers <maintainers@users.noreply.c-seed-5ee2afa1.example>"
  CACHE STRING "The packages' maintainer, as Name <address>")
set(VENDREL_PACKAGE_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description of the packages, in lines that Debian's tools show as they are.
string(CONCAT VENDREL_PACKAGE_DESCRIPTION
  "vendrel finds a CAN-Ethernet gateway by UDP broadcast while the user reboots\n"
  "it, then switches it to boot-load mode or sends it one configuration command\n"
  "(IP address, MAC address, CAN bit rate, motor settings, reset), or sends it\n"
  "the device password over TCP. vendrel-sim, a simulated gateway, lets every\n"
  "mode be tried without hardware.")
set(generated ${CMAKE_BINARY_DIR}/generated)

# vendrel_crlf_copy(SOURCE DEST [FROM TO]...): DEST is SOURCE with CRLF line ends, for Windows
# users' editors, each text FROM in it replaced by TO. The README's first lines, between its
# "source checkout" markers, are the two commands of a source checkout (the demo and the tests):
# the packages' README.txt leaves them out.
function(vendrel_crlf_copy source dest)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs from to)
    string(REPLACE "${from}" "${to}" text "${text}")
  endwhile()
  set(begin "<!-- source checkout -->\n")
  set(end "<!-- /source checkout -->\n\n")
  string(FIND "${text}" "${begin}" from)
  string(FIND "${text}" "${end}" to)
  if(from GREATER -1 AND to GREATER from)
    string(LENGTH "${end}" n)
    math(EXPR after "${to} + ${n}")
    string(SUBSTRING "${text}" 0 ${from} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    set(text "${head}${tail}")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  set(old "")
  if(EXISTS ${dest})
    file(READ ${dest} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${dest} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

if(WIN32)
  # The version resource: product and file version, description, product name. The numeric
  # version has no room for a pre-release: its flag says it, and the strings carry "-dev".
  enable_language(RC)
  if(VENDREL_PRERELEASE)
    set(VENDREL_RC_FLAGS VS_FF_PRERELEASE)
  else()
    set(VENDREL_RC_FLAGS 0)
  endif()
  foreach(exe vendrel vendrel-sim)
    set(VENDREL_RC_NAME ${exe})
    set(VENDREL_RC_FILE ${exe}.exe)
    if(exe STREQUAL "vendrel")
      set(VENDREL_RC_DESCRIPTION "vendrel - ${VENDREL_PACKAGE_SUMMARY}")
    else()
      set(VENDREL_RC_DESCRIPTION "vendrel-sim - a simulated CAN-Ethernet gateway")
    endif()
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${generated}/${exe}.rc @ONLY)
    target_sources(${exe} PRIVATE ${generated}/${exe}.rc)
  endforeach()

  # The .zip: the two programs, the README and the firewall rule, side by side.
  install(TARGETS vendrel vendrel-sim RUNTIME DESTINATION .)
  # Its links name what the .zip holds: CHANGELOG.txt; a file of the source tree alone is named
  # as such.
  vendrel_crlf_copy(${CMAKE_SOURCE_DIR}/README.md ${generated}/README.txt
    "[CHANGELOG.md](CHANGELOG.md)" "[CHANGELOG.txt](CHANGELOG.txt)"
    "[bench/RESULTS.md](bench/RESULTS.md)" "`bench/RESULTS.md` of the source tree")
  vendrel_crlf_copy(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${generated}/CHANGELOG.txt)
  vendrel_crlf_copy(${CMAKE_SOURCE_DIR}/dist/copyright ${generated}/COPYRIGHT.txt)
  vendrel_crlf_copy(${CMAKE_SOURCE_DIR}/dist/windows/firewall.cmd ${generated}/firewall.cmd)
  install(FILES ${generated}/README.txt ${generated}/CHANGELOG.txt ${generated}/COPYRIGHT.txt
    ${generated}/firewall.cmd DESTINATION .)
  file(GLOB docs ${CMAKE_SOURCE_DIR}/doc/*.md)
  foreach(doc ${docs})
    get_filename_component(name ${doc} NAME)
    vendrel_crlf_copy(${doc} ${generated}/doc/${name})
    install(FILES ${generated}/doc/${name} DESTINATION doc)
  endforeach()
else()
  install(TARGETS vendrel vendrel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(page vendrel vendrel-sim)
    configure_file(${CMAKE_SOURCE_DIR}/doc/${page}.1.in ${generated}/man/${page}.1 @ONLY)
    install(FILES ${generated}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES dist/bash-completion/vendrel dist/bash-completion/vendrel-sim
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  # Where zsh looks below /usr/local and Homebrew's prefix; the .deb moves them to Debian's place.
  install(FILES dist/zsh-completion/_vendrel dist/zsh-completion/_vendrel-sim
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
  file(GLOB docs ${CMAKE_SOURCE_DIR}/doc/*.md)
  install(FILES README.md CHANGELOG.md dist/copyright ${docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME vendrel)
set(CPACK_PACKAGE_VERSION ${VENDREL_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${VENDREL_DEBIAN_VERSION})
set(CPACK_PACKAGE_VENDOR "vendrel maintainers")
set(CPACK_PACKAGE_CONTACT "${VENDREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VENDREL_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${VENDREL_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vendrel-${VENDREL_VERSION}-windows-x86_64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME vendrel-${VENDREL_VERSION}-${system})
  set(CPACK_GENERATOR TGZ)
  find_program(VENDREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps and the architecture that CPack asks dpkg for are this machine's.
    message(STATUS "A cross build: the package target makes no .deb")
  elseif(VENDREL_DPKG_SHLIBDEPS)
    list(APPEND CPACK_GENERATOR DEB)
  else()
    message(STATUS "No dpkg-shlibdeps (Debian: dpkg-dev): the package target makes no .deb")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's rules for a .deb's files, and what the programs of the .tar.gz need.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package-staging.cmake)
  set(CPACK_VENDREL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()
include(CPack)
