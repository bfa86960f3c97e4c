# The Windows package: what `cpack -G ZIP` in the build folder makes,
# norkel-VERSION-win64.zip, one folder holding norkel.exe, the manual page as
# HTML (the Windows page: NORKEL_HOST), README.txt (README.md's part for
# Windows) and LICENSE.txt, the text files with CR LF line ends. Their names
# are the ones the help text gives (NORKEL_MANUAL_NAMED, NORKEL_LICENSE_NAMED).
# The page is groff's html device's (Debian's groff package; groff-base has
# no html device).
find_program(NORKEL_GROFF groff REQUIRED)
set(NORKEL_ZIP_TEXT ${CMAKE_BINARY_DIR}/zip)
set(NORKEL_TO_WINDOWS_TEXT ${PROJECT_SOURCE_DIR}/packaging/windows/windows_text.cmake)
set(NORKEL_ZIP_FILES
  ${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED}
  ${NORKEL_ZIP_TEXT}/README.txt
  ${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED})
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${NORKEL_GROFF} -man -Thtml -P-l ${NORKEL_MANUAL_PAGE} > ${NORKEL_ZIP_TEXT}/groff.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${NORKEL_ZIP_TEXT}/groff.html
          -DOUTPUT=${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED} -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${NORKEL_MANUAL_PAGE} ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
          -DOUTPUT=${NORKEL_ZIP_TEXT}/README.txt "-DSECTION=## Windows"
          "-DTITLE=NORKEL ${PROJECT_VERSION} for Windows" -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED} -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_target(norkel_zip_text ALL DEPENDS ${NORKEL_ZIP_FILES})

# A Windows user opens what the folder holds by its extension.
install(TARGETS norkel RUNTIME DESTINATION .)
install(FILES ${NORKEL_ZIP_FILES} DESTINATION .)

set(CPACK_PACKAGE_NAME norkel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
