# Writes a text file as the Windows zip holds it, with CR LF line ends, which
# Windows's own editors and browsers expect; an LF or CR LF line end of the
# source is one line end.
#   cmake -DSOURCE=FILE -DOUTPUT=FILE [-DVERSION=V] [-DDROP=REGEX] -P windows_text.cmake
# With VERSION, @PROJECT_VERSION@ in the text becomes V. With DROP, every line
# whose start matches REGEX is left out (groff's CreationDate comment in its
# HTML, which would make two builds of one commit differ).
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(DEFINED VERSION)
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
endif()
if(DEFINED DROP)
  string(REGEX REPLACE "\n${DROP}[^\n]*" "" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
