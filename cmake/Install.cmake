# Installing the command like any other tool: the command in bin/, the core
# library in the library folder (lib/<multiarch> for a /usr prefix on Debian,
# lib/ otherwise), the plugin in a halvane folder inside it, a man page and bash
# completion; and a Debian package of the same files under /usr (cpack -G DEB).
#
# The command finds its library and its plugin relative to itself, so that an
# installed tree works wherever it is copied.

include(GNUInstallDirs)

set(HALVANE_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/halvane)
file(RELATIVE_PATH HALVANE_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH HALVANE_BIN_TO_PLUGINS /${CMAKE_INSTALL_BINDIR} /${HALVANE_PLUGIN_INSTALL_DIR})
file(RELATIVE_PATH HALVANE_PLUGINS_TO_LIB /${HALVANE_PLUGIN_INSTALL_DIR} /${CMAKE_INSTALL_LIBDIR})

if(TARGET halvane-host)
  target_compile_definitions(halvane-host PRIVATE HALVANE_PLUGINS_FROM_BIN="${HALVANE_BIN_TO_PLUGINS}")
endif()

if(TARGET halvane-cli)
  set_target_properties(halvane-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${HALVANE_BIN_TO_LIB}")
  install(TARGETS halvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET velmora-core)
  install(TARGETS velmora-core LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET halvane-plugin)
  set_target_properties(halvane-plugin PROPERTIES INSTALL_RPATH "$ORIGIN/${HALVANE_PLUGINS_TO_LIB}")
  install(TARGETS halvane-plugin LIBRARY DESTINATION ${HALVANE_PLUGIN_INSTALL_DIR})
endif()

# The man page, made from the command's own help (help2man) and the sections
# the help does not carry (cli/command/halvane.h2m.in: the inputs, the exit
# status, the environment, the installed files and the examples). help2man reads
# the help through a wrapper that gives it what it splits on: two spaces between
# an option and its description (the help has one where the option fills its
# column) and a space after the comma of "-o,--output".
find_program(HALVANE_HELP2MAN help2man)
if(TARGET halvane-cli AND HALVANE_HELP2MAN)
  set(HALVANE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
  set(HALVANE_MAN_PAGE ${HALVANE_MAN_DIR}/halvane.1)
  set(HALVANE_MAN_INCLUDE ${HALVANE_MAN_DIR}/halvane.h2m)
  configure_file(${PROJECT_SOURCE_DIR}/cli/command/halvane.h2m.in ${HALVANE_MAN_INCLUDE} @ONLY)
  # Named halvane, as help2man names the page after the program it runs.
  set(HALVANE_HELP_WRAPPER ${HALVANE_MAN_DIR}/help/halvane)
  file(GENERATE OUTPUT ${HALVANE_HELP_WRAPPER}
       CONTENT "#!/bin/sh
set -e
\"$<TARGET_FILE:halvane-cli>\" \"$@\" | sed -E \\
  -e 's/^(  -.{25}[^ ]) ([^ ])/\\1  \\2/' \\
  -e 's/^(  -[A-Za-z0-9]),--/\\1, --/'
"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  add_custom_command(
    OUTPUT ${HALVANE_MAN_PAGE}
    COMMAND ${HALVANE_HELP2MAN} --no-info --no-discard-stderr
            --name "lay a hierarchy out as rings of sectors, as a picture or as data"
            --include ${HALVANE_MAN_INCLUDE}
            --output ${HALVANE_MAN_PAGE} ${HALVANE_HELP_WRAPPER}
    DEPENDS halvane-cli ${HALVANE_MAN_INCLUDE} ${HALVANE_HELP_WRAPPER}
    COMMENT "Making the man page of halvane from its help"
    VERBATIM)
  add_custom_target(halvane-man ALL DEPENDS ${HALVANE_MAN_PAGE})
  install(FILES ${HALVANE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(TARGET halvane-cli)
  message(STATUS "help2man not found: no man page for halvane")
endif()

if(TARGET halvane-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/command/completion/halvane.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME halvane)
endif()

# The Debian package: its dependencies come from the libraries the files use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora Team")
set(CPACK_PACKAGE_CONTACT "Velmora Team <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "radial sector tree layout: trees and disk usage as pictures and data")
# One string (the words of set() would make a list, joined by semicolons), in
# lines short enough for the package's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "halvane reads a folder, a JSON, CSV, TSV or Newick tree, lays it out\n"
       "as rings of sectors around its root and writes it as SVG, HTML, PNG,\n"
       "PDF, JSON or TSV.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# A Debian package installs under /usr, whatever prefix a plain cmake --install
# of this build would use; the command finds its library and plugin relative
# to itself in either place.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
