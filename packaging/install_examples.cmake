# Installs the example files (systemd units, logrotate stanza) with the
# program named where this install puts it. Only the install knows that:
# `cmake --install --prefix` chooses the prefix then, and cpack installs to
# /usr under a scratch DESTDIR. The examples are written for /usr/bin/norkel.
# Set by the install(CODE) before this script: NORKEL_SOURCE_DIR,
# NORKEL_BINDIR, NORKEL_DOCDIR, NORKEL_EXAMPLES (paths under examples/).
# A relative prefix is taken from the folder the install runs in, as the
# install itself takes it; a unit needs the absolute name.
function(norkel_installed_path dir out)
  get_filename_component(path "${dir}" ABSOLUTE BASE_DIR "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(path "${path}" ABSOLUTE)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

norkel_installed_path("${NORKEL_BINDIR}" bindir)
norkel_installed_path("${NORKEL_DOCDIR}" docdir)
foreach(example IN LISTS NORKEL_EXAMPLES)
  get_filename_component(folder "${example}" DIRECTORY)
  # Installed as it is (so the directories get the install's modes and the
  # file its place in the manifest), then rewritten in place, which keeps
  # the file's mode.
  file(INSTALL "${NORKEL_SOURCE_DIR}/examples/${example}" DESTINATION "${docdir}/examples/${folder}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(installed "$ENV{DESTDIR}${docdir}/examples/${example}")
  file(READ "${installed}" text)
  string(REPLACE "/usr/bin/norkel" "${bindir}/norkel" text "${text}")
  file(WRITE "${installed}" "${text}")
endforeach()
