# The install rules (binary, manual page, desktop entry, icon) and the
# Debian package. Included once the targets exist; tests, benchmarks and
# fuzzers install nothing.

if(EMSCRIPTEN)
  return()
endif()

include(GNUInstallDirs)

# Modes are set, never taken from the umask or from the source files (a
# clone made under umask 077 has files of mode 0600): 0755 for folders and
# the binary, 0644 for the rest.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(card_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(card_program_mode ${card_file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

install(TARGETS card RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${card_program_mode})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 PERMISSIONS ${card_file_mode})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        PERMISSIONS ${card_file_mode})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        PERMISSIONS ${card_file_mode})

# The package's changelog must speak of the version it ships.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^card \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

# The Debian package: cpack -G DEB (or plain cpack) in any build; the README
# shows it with Debian's flags. What Debian wants beyond the install (the
# binary in games/, the modes, the manual page compressed, the copyright
# file, the changelog, the time stamps) is done on the package's staging
# tree by debian_files.cmake, so the package is the same whatever the
# build's install folders, the umask or the folder it is built in;
# debian_member_modes.cmake then sets the modes of the .deb's own members.
set(CPACK_PACKAGE_NAME card)
set(CPACK_PACKAGE_VENDOR "The card authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "colour greeting card for the terminal")
# The package's long description, one line of the control file a line.
set(CPACK_PACKAGE_DESCRIPTION [[
A Valentine's card in the colours of a PC text screen: a title framed by
hearts, two questions (who the card is to and who it is from), a heart
drawn in four layers of block characters, and two captions that flash in
changing colours until a key is pressed.

It runs in any terminal that understands the common xterm control
sequences and UTF-8, on a window of 80x25 or 40x25 at least.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Card maintainers <card-maintainers@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_member_modes.cmake)
# For debian_files.cmake, which sees only CPack's variables.
set(CPACK_CARD_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_CARD_CHANGELOG_FILE ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_CARD_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_CARD_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_CARD_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_CARD_DATADIR ${CMAKE_INSTALL_DATADIR})
set(CPACK_CARD_STRIP ${CMAKE_STRIP})
include(CPack)
