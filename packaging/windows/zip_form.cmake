# Run by cpack after it has made the zip: its entries are written again in a
# fixed order, with the time stamp package_time.cmake gave and fixed modes
# (rewrite_zip.py), so that one commit makes the same zip wherever it is
# built.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_NORKEL_PYTHON}" "${CPACK_NORKEL_REWRITE_ZIP}" "${package}"
                          "$ENV{SOURCE_DATE_EPOCH}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${package}: its entries could not be written again")
  endif()
endforeach()
