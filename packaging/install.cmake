# The install rules (binary, manual page, desktop entry, icon) and the
# Debian package. Included once the targets exist; tests, benchmarks and
# fuzzers install nothing.

if(EMSCRIPTEN)
  return()
endif()

include(GNUInstallDirs)

# Directories made by the install are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS card RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/card.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The package's changelog must speak of the version it ships.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^card \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

# The Debian package: cpack -G DEB in a Release build configured with
# -DCMAKE_INSTALL_BINDIR=games. What Debian wants beyond the install (the
# manual page compressed, the copyright file, the changelog) is added to the
# package's staging tree by debian_files.cmake.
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
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
# For debian_files.cmake, which sees only CPack's variables.
set(CPACK_CARD_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_CARD_CHANGELOG_FILE ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_CARD_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_CARD_DATADIR ${CMAKE_INSTALL_DATADIR})
include(CPack)
