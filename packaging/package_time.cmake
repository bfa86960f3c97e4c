# Read by cpack before it packs the Debian package or the Windows zip. Every
# file in the package gets one time stamp, SOURCE_DATE_EPOCH: the time of the
# last commit, or, in sources that are no git checkout, the date of the top
# entry of Debian's changelog. One commit thus packs to the same bytes
# wherever and whenever it is built. A SOURCE_DATE_EPOCH given by the caller
# is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(norkel_epoch "")
  find_program(norkel_git git)
  if(norkel_git)
    execute_process(COMMAND ${norkel_git} -C ${CPACK_NORKEL_SOURCE_DIR} rev-parse --show-toplevel
      OUTPUT_VARIABLE norkel_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${CPACK_NORKEL_SOURCE_DIR}" norkel_source)
    # The sources may be unpacked inside some other checkout; its commits are
    # not theirs.
    if(norkel_top AND EXISTS "${norkel_top}")
      file(REAL_PATH "${norkel_top}" norkel_top)
      if(norkel_top STREQUAL norkel_source)
        execute_process(COMMAND ${norkel_git} -C ${CPACK_NORKEL_SOURCE_DIR} log -1 --format=%ct
          OUTPUT_VARIABLE norkel_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endif()
  endif()
  if(NOT norkel_epoch MATCHES "^[0-9]+$")
    execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_NORKEL_CHANGELOG} -S Timestamp
      OUTPUT_VARIABLE norkel_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT norkel_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the package's files: neither git nor dpkg-parsechangelog "
                        "(dpkg-dev) gave one")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${norkel_epoch})
endif()
