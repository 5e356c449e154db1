# Run by `cmake --install` and cpack, with the prefix of that install: writes the manual pages and
# the README as they are installed, naming each installed file where this prefix puts it. The
# sources name the places of the package (prefix /usr); the README's links to files that only the
# repository holds become plain text, and its pictures lie beside it.
# Set before: VELTOR_SOURCE_DIR, VELTOR_OUTPUT_DIR, VELTOR_GZIP, VELTOR_BINDIR, VELTOR_MANDIR,
# VELTOR_DOCDIR, VELTOR_UNITDIR (each relative to the prefix), VELTOR_EXAMPLES (source paths).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# As GNUInstallDirs has it: /usr keeps its configuration in /etc.
if(prefix STREQUAL "/usr")
  set(sysconfdir /etc)
else()
  set(sysconfdir "${prefix}/etc")
endif()

function(veltor_installed_paths text_var)
  set(text "${${text_var}}")
  string(REPLACE "/usr/share/doc/veltor" "${prefix}/${VELTOR_DOCDIR}" text "${text}")
  string(REPLACE "/usr/share/man/man1" "${prefix}/${VELTOR_MANDIR}/man1" text "${text}")
  string(REPLACE "/usr/lib/systemd/system" "${prefix}/${VELTOR_UNITDIR}" text "${text}")
  string(REPLACE "/usr/bin/veltor" "${prefix}/${VELTOR_BINDIR}/veltor" text "${text}")
  string(REPLACE "/etc/veltor/" "${sysconfdir}/veltor/" text "${text}")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${VELTOR_OUTPUT_DIR}")
foreach(page veltor.1 veltor-sim.1 veltor-data.1)
  file(READ "${VELTOR_SOURCE_DIR}/doc/${page}" text)
  veltor_installed_paths(text)
  file(WRITE "${VELTOR_OUTPUT_DIR}/${page}" "${text}")
  # gzip's best, without the name or a time stamp, as Debian keeps manual pages.
  execute_process(COMMAND "${VELTOR_GZIP}" -9n -c "${VELTOR_OUTPUT_DIR}/${page}"
    OUTPUT_FILE "${VELTOR_OUTPUT_DIR}/${page}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${status}")
  endif()
endforeach()

file(READ "${VELTOR_SOURCE_DIR}/README.md" text)
# The examples, named by their path in the repository, are installed among the examples.
foreach(example ${VELTOR_EXAMPLES})
  get_filename_component(name "${example}" NAME)
  string(REPLACE "${example}" "/usr/share/doc/veltor/examples/${name}" text "${text}")
endforeach()
# Pictures lie beside the README.
string(REGEX REPLACE "\\]\\(doc/([^)/]+\\.png)\\)" "](\\1)" text "${text}")
# Links to what only the repository holds: the words stay.
string(REGEX REPLACE "\\[([^]]+)\\]\\((CONTRIBUTING\\.md|bench/README\\.md|tests/[^)]*|tools/[^)]*|bench/[^)]*)\\)"
  "\\1 (in the source repository)" text "${text}")
veltor_installed_paths(text)
file(WRITE "${VELTOR_OUTPUT_DIR}/README.md" "${text}")
