# Run by cpack after it has made the package. cpack gives the three members
# of a .deb's outer ar archive the modes its scratch files got from the
# umask (0664 under umask 002). They are set to 100644 here, as dpkg-deb
# writes them, so the package is the same whatever the umask.
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # An ar archive: the 8 bytes "!<arch>\n", then each member's 60-byte
  # header (its mode at 40, 8 bytes; its size at 48, 10 bytes) and data,
  # padded to an even length.
  set(at 8)
  while(at LESS size)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: cannot set the mode of its member at byte ${at}")
    endif()
    math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
