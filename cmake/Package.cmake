# What the installation and the Debian package (cpack -G DEB) hold besides
# the programs: the manual pages compressed, the documentation under
# share/doc/kobu-e with the copyright file made from LICENSE and the
# changelog, the sample BBS, and the systemd units naming the programs where
# the installation puts them.
set(KOBU_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kobu-e)
set(KOBU_PACKAGE_MAINTAINER "KOBU_E developers <kobu-e@kobu-e.invalid>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# Manual pages and the changelog compressed as Debian wants them: gzip -9,
# without a name or a time in the header, so the bytes are the same on
# every build.
find_program(GZIP gzip REQUIRED)
set(kobu_compressed)
function(kobu_gzip source target)
  add_custom_command(OUTPUT ${target}
                     COMMAND ${GZIP} -9nc ${source} > ${target}
                     DEPENDS ${source} VERBATIM)
  set(kobu_compressed ${kobu_compressed} ${target} PARENT_SCOPE)
endfunction()
foreach(page KOBU_E KOBUEMNT KOBUEIMP)
  kobu_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man ${CMAKE_CURRENT_BINARY_DIR}/doc)

set(CPACK_PACKAGE_CONTACT "${KOBU_PACKAGE_MAINTAINER}")
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
kobu_gzip(${CMAKE_CURRENT_BINARY_DIR}/doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)

# The licence text as a paragraph of a Debian copyright file: one blank
# before each line, " ." for an empty one; from its permission notice on.
file(READ LICENSE license)
string(FIND "${license}" "Permission is hereby granted" notice_start)
string(SUBSTRING "${license}" ${notice_start} -1 license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " KOBU_LICENSE_TEXT " ${license}")
configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright @ONLY)
add_custom_target(kobu_documentation ALL DEPENDS ${kobu_compressed})

install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${KOBU_DOC_DIR})
install(DIRECTORY examples/ DESTINATION ${KOBU_DOC_DIR}/examples
        PATTERN kobu-e.service EXCLUDE)
# The service names /usr/bin/KOBU_E; the copy installed names the program
# where this installation puts it (the prefix is known only when installing:
# /usr/local for cmake --install, /usr for the package).
install(CODE "
  file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/examples/systemd/kobu-e.service\" unit)
  string(REPLACE \"/usr/bin/KOBU_E\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/KOBU_E\"
         unit \"\${unit}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/systemd/kobu-e.service\" \"\${unit}\")")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/systemd/kobu-e.service
        DESTINATION ${KOBU_DOC_DIR}/examples/systemd)

set(CPACK_PACKAGE_NAME "kobu-e")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recipe-request robot for FidoNet BBSes")
# The extended description; cpack puts the summary before it.
file(READ packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
include(CPack)
