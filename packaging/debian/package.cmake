# The Debian package: what `cpack -G DEB` in the build folder makes of an
# install to /usr, and the documents Debian asks every package to carry
# (the licence as /usr/share/doc/norkel/copyright, the changelog, the manual
# page compressed). The package's maintainer and version come from the top
# entry of the changelog here, so they are written down once.
set(NORKEL_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${NORKEL_DEBIAN_DIR}/changelog ${NORKEL_DEBIAN_DIR}/description ${PROJECT_SOURCE_DIR}/LICENSE)

file(STRINGS ${NORKEL_DEBIAN_DIR}/changelog NORKEL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT NORKEL_CHANGELOG_TOP MATCHES "^norkel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "The top entry of packaging/debian/changelog is not for version "
                      "${PROJECT_VERSION}: ${NORKEL_CHANGELOG_TOP}")
endif()
file(STRINGS ${NORKEL_DEBIAN_DIR}/changelog NORKEL_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" NORKEL_MAINTAINER "${NORKEL_CHANGELOG_TRAILER}")

# The copyright file in Debian's machine-readable format, its notice and
# licence text taken from LICENSE; the text is indented one space and an
# empty line becomes " .", as that format writes a paragraph's lines.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE NORKEL_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" NORKEL_COPYRIGHT "${NORKEL_LICENSE}")
set(NORKEL_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${NORKEL_LICENSE}" "Permission is hereby granted" NORKEL_GRANT_AT)
string(SUBSTRING "${NORKEL_LICENSE}" ${NORKEL_GRANT_AT} -1 NORKEL_LICENSE_TEXT)
string(STRIP "${NORKEL_LICENSE_TEXT}" NORKEL_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" NORKEL_LICENSE_TEXT "${NORKEL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " NORKEL_LICENSE_TEXT " ${NORKEL_LICENSE_TEXT}")
configure_file(${NORKEL_DEBIAN_DIR}/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)

# Compressed with -9 and without name or time stamp (-n), so the package is
# the same whenever it is built.
find_program(NORKEL_GZIP gzip REQUIRED)
function(norkel_gzip_document source name)
  set(plain ${CMAKE_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${NORKEL_GZIP} -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(norkel_${name}_gz ALL DEPENDS ${plain}.gz)
endfunction()
norkel_gzip_document(${NORKEL_MANUAL_PAGE} norkel.1)
norkel_gzip_document(${NORKEL_DEBIAN_DIR}/changelog changelog)

install(FILES ${CMAKE_BINARY_DIR}/doc/norkel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME norkel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CRC line repair for the TIC files of FidoNet file echoes")
# Read here: cpack would escape the file's apostrophes for XML.
file(READ ${NORKEL_DEBIAN_DIR}/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT ${NORKEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The package's library dependencies are read off the built program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Read by cpack itself when it runs: the time stamps of the package's files.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/package_time.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${NORKEL_DEBIAN_DIR}/package_modes.cmake)
set(CPACK_NORKEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_NORKEL_CHANGELOG ${NORKEL_DEBIAN_DIR}/changelog)
include(CPack)
