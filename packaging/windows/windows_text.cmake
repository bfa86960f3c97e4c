# Writes a text file as the Windows zip holds it, with CR LF line ends, which
# Windows's own editors and browsers expect; an LF or CR LF line end of the
# source is one line end.
#   cmake -DSOURCE=FILE -DOUTPUT=FILE [-DSECTION=HEADING] -P windows_text.cmake
# With SECTION (a Markdown heading line such as "## Windows") only that part
# of SOURCE is written: from the line after the heading to the next heading of
# the same level or a higher one, under a title line of its own (TITLE).
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(DEFINED SECTION)
  string(FIND "\n${text}" "\n${SECTION}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no line '${SECTION}'")
  endif()
  string(LENGTH "${SECTION}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 text)
  # The next heading of the same level or a higher one ends the part.
  string(REGEX MATCH "^#+" level "${SECTION}")
  string(SUBSTRING "${level}" 1 -1 shallower)
  string(REPLACE "#" "#?" shallower "${shallower}")
  string(REGEX MATCH "\n#${shallower} [^\n]*" next "\n${text}")
  if(next)
    string(FIND "\n${text}" "${next}" at)
    string(SUBSTRING "${text}" 0 ${at} text)
  endif()
  string(STRIP "${text}" text)
  set(text "${TITLE}\n\n${text}\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
