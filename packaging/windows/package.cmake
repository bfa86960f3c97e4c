# The Windows package: what `cpack -G ZIP` in the build folder makes,
# norkel-VERSION-win64.zip, one folder holding norkel.exe, README.md,
# LICENSE.txt and the manual page as HTML. The page is groff's html device's
# (Debian's groff package; groff-base has no html device).
find_program(NORKEL_GROFF groff REQUIRED)
set(NORKEL_MANUAL_HTML ${CMAKE_BINARY_DIR}/doc/norkel.html)
add_custom_command(OUTPUT ${NORKEL_MANUAL_HTML}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${NORKEL_GROFF} -man -Thtml -P-l ${NORKEL_MANUAL_PAGE} > ${NORKEL_MANUAL_HTML}
  DEPENDS ${NORKEL_MANUAL_PAGE}
  VERBATIM)
add_custom_target(norkel_manual_html ALL DEPENDS ${NORKEL_MANUAL_HTML})

# A Windows user opens what the folder holds by its extension.
install(TARGETS norkel RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${NORKEL_MANUAL_HTML} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME norkel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
