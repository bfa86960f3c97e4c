# The Windows package: what `cpack -G ZIP` in the build folder makes,
# norkel-VERSION-win64.zip, one folder holding norkel.exe, the manual page as
# HTML (the Windows page: NORKEL_HOST), README.txt (packaging/windows/README.txt,
# written for the Windows sysop) and LICENSE.txt, the text files with CR LF
# line ends. Their names are the ones the help text gives
# (NORKEL_MANUAL_NAMED, NORKEL_LICENSE_NAMED). The page is groff's html
# device's (Debian's groff package; groff-base has no html device).
# One commit makes the same zip wherever it is built: norkel.exe carries no
# time stamp, the page no date, and the zip's entries come in one order with
# the commit's time.
find_program(NORKEL_GROFF groff REQUIRED)
find_program(NORKEL_PYTHON python3 REQUIRED)
set(NORKEL_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(NORKEL_ZIP_TEXT ${CMAKE_BINARY_DIR}/zip)
set(NORKEL_TO_WINDOWS_TEXT ${NORKEL_WINDOWS_DIR}/windows_text.cmake)
set(NORKEL_ZIP_FILES
  ${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED}
  ${NORKEL_ZIP_TEXT}/README.txt
  ${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED})
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${NORKEL_GROFF} -man -Thtml -P-l ${NORKEL_MANUAL_PAGE} > ${NORKEL_ZIP_TEXT}/groff.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${NORKEL_ZIP_TEXT}/groff.html
          -DOUTPUT=${NORKEL_ZIP_TEXT}/${NORKEL_MANUAL_NAMED} "-DDROP=<!-- CreationDate: "
          -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${NORKEL_MANUAL_PAGE} ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${NORKEL_WINDOWS_DIR}/README.txt
          -DOUTPUT=${NORKEL_ZIP_TEXT}/README.txt -DVERSION=${PROJECT_VERSION}
          -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${NORKEL_WINDOWS_DIR}/README.txt ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_command(OUTPUT ${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORKEL_ZIP_TEXT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${NORKEL_ZIP_TEXT}/${NORKEL_LICENSE_NAMED} -P ${NORKEL_TO_WINDOWS_TEXT}
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${NORKEL_TO_WINDOWS_TEXT}
  VERBATIM)
add_custom_target(norkel_zip_text ALL DEPENDS ${NORKEL_ZIP_FILES})

# Stripped when linked, without the PE header's time stamp: strip, cpack's
# or any other, would put one back.
target_link_options(norkel PRIVATE -s -Wl,--no-insert-timestamp)

# A Windows user opens what the folder holds by its extension.
install(TARGETS norkel RUNTIME DESTINATION .)
install(FILES ${NORKEL_ZIP_FILES} DESTINATION .)

set(CPACK_PACKAGE_NAME norkel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
# Read by cpack itself when it runs: the time of the zip's entries, and their
# order and form once it has written them.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/package_time.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${NORKEL_WINDOWS_DIR}/zip_form.cmake)
set(CPACK_NORKEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_NORKEL_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set(CPACK_NORKEL_PYTHON ${NORKEL_PYTHON})
set(CPACK_NORKEL_REWRITE_ZIP ${NORKEL_WINDOWS_DIR}/rewrite_zip.py)
include(CPack)
