# Run by CPack on the package's staging tree, after the install and before
# the package is made: what Debian wants beyond the plain install.
#  - the manual page compressed, without a name or time stamp in it;
#  - usr/share/doc/card/copyright in the machine-readable format, from LICENSE;
#  - usr/share/doc/card/changelog.gz.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_CARD_DATADIR}/doc/${CPACK_PACKAGE_NAME}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(compress path)
  execute_process(COMMAND gzip -9nf "${path}" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${path}.gz" PERMISSIONS ${file_mode})
endfunction()

compress("${root}/${CPACK_CARD_MANDIR}/man6/card.6")

file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${doc}" PERMISSIONS ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

# The licence's text is its paragraphs after the copyright line, each line
# indented by one blank and an empty line written as " .".
file(STRINGS "${CPACK_CARD_LICENSE_FILE}" licence_lines)
set(licence_text "")
set(in_text FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_text TRUE)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  endif()
endforeach()
if(licence_text STREQUAL "")
  message(FATAL_ERROR "LICENSE does not hold the expected licence text")
endif()
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The card authors\n"
  "License: Expat\n"
  "${licence_text}")
file(CHMOD "${doc}/copyright" PERMISSIONS ${file_mode})

file(COPY_FILE "${CPACK_CARD_CHANGELOG_FILE}" "${doc}/changelog")
compress("${doc}/changelog")
