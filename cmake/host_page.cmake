# The manual page of one host, made from doc/norkel.1.in when the build is
# configured. The source holds what every host shares and, between the
# comment lines
#   .\" if HOST
#   .\" end if
# what one host alone has (HOST is posix or windows). The page keeps the
# blocks of its own host, without those two lines, and leaves out the
# others whole, so it carries no text of the other host; @VARIABLE@ is then
# replaced as configure_file does. The file is written only when it changes.
#   norkel_host_page(SOURCE OUTPUT HOST)
function(norkel_host_page source output host)
  set(begin "\n.\\\" if ")
  set(end "\n.\\\" end if\n")
  file(READ "${source}" rest)
  set(rest "\n${rest}")
  set(page "")
  while(TRUE)
    string(FIND "${rest}" "${begin}" at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} kept)
    string(APPEND page "${kept}")
    string(LENGTH "${begin}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "\n" at)
    string(SUBSTRING "${rest}" 0 ${at} block_host)
    string(SUBSTRING "${rest}" ${at} -1 rest)
    if(NOT block_host MATCHES "^(posix|windows)$")
      message(FATAL_ERROR "${source}: a block for '${block_host}', which is no host")
    endif()
    string(FIND "${rest}" "${end}" at)
    string(FIND "${rest}" "${begin}" next)
    if(at EQUAL -1 OR (NOT next EQUAL -1 AND next LESS at))
      message(FATAL_ERROR "${source}: the block for ${block_host} has no end")
    endif()
    if(block_host STREQUAL host)
      string(SUBSTRING "${rest}" 0 ${at} kept)
      string(APPEND page "${kept}")
    endif()
    # The end line's own line end stays, to end the line before the block.
    string(LENGTH "${end}" skip)
    math(EXPR at "${at} + ${skip} - 1")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
  string(APPEND page "${rest}")
  if(page MATCHES "\n\\.\\\\\" end if\n")
    message(FATAL_ERROR "${source}: an end of a block that none began")
  endif()
  string(SUBSTRING "${page}" 1 -1 page)
  file(CONFIGURE OUTPUT "${output}" CONTENT "${page}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
