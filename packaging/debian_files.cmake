# Run by CPack on the package's staging tree, after the install and before
# the package is made: what Debian wants beyond the plain install, and what
# makes the package the same bytes however and wherever it is built.
#  - the binary in usr/games, whatever CMAKE_INSTALL_BINDIR the build has,
#    without the .comment and .note sections that strip leaves;
#  - the manual page compressed, without a name or time stamp in it;
#  - usr/share/doc/card/copyright in the machine-readable format, from LICENSE;
#  - usr/share/doc/card/changelog.gz;
#  - every folder 0755, the binary 0755, every other file 0644;
#  - SOURCE_DATE_EPOCH, unless the caller set it: the last commit's time in
#    a git work tree, else the date of the changelog's top entry.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(root "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_CARD_DATADIR}/doc/${CPACK_PACKAGE_NAME}")
set(games "${root}/games")

# The binary.
if(IS_ABSOLUTE "${CPACK_CARD_BINDIR}")
  set(bindir "${stage}${CPACK_CARD_BINDIR}")
else()
  set(bindir "${root}/${CPACK_CARD_BINDIR}")
endif()
file(REAL_PATH "${bindir}" bindir)
file(REAL_PATH "${games}" games)
if(NOT bindir STREQUAL games)
  file(MAKE_DIRECTORY "${games}")
  file(RENAME "${bindir}/card" "${games}/card")
  # The folders the binary leaves empty go with it.
  while(NOT bindir STREQUAL stage AND IS_DIRECTORY "${bindir}")
    file(GLOB left "${bindir}/*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${bindir}")
    get_filename_component(bindir "${bindir}" DIRECTORY)
  endwhile()
endif()
if(CPACK_CARD_STRIP)
  execute_process(COMMAND "${CPACK_CARD_STRIP}" --remove-section=.comment --remove-section=.note "${games}/card"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

execute_process(COMMAND gzip -9nf "${root}/${CPACK_CARD_MANDIR}/man6/card.6" COMMAND_ERROR_IS_FATAL ANY)

# The licence's text is its paragraphs after the copyright line, each line
# indented by one blank and an empty line written as " .".
file(MAKE_DIRECTORY "${doc}")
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

file(COPY_FILE "${CPACK_CARD_CHANGELOG_FILE}" "${doc}/changelog")
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

# The modes, set on everything the package holds, the top folder included.
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${stage}/*")
foreach(entry IN ITEMS "${stage}" LISTS entries)
  if(IS_DIRECTORY "${entry}" OR entry STREQUAL "${games}/card")
    file(CHMOD "${entry}" PERMISSIONS ${folder_mode})
  else()
    file(CHMOD "${entry}" PERMISSIONS ${file_mode})
  endif()
endforeach()

# The package's time stamps. The DEB generator reads SOURCE_DATE_EPOCH from
# the environment when it writes the package, which comes after this script.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    # Only when the sources are the top of a work tree, not a tarball
    # unpacked inside some other repository.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CPACK_CARD_SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${CPACK_CARD_SOURCE_DIR}" sources)
      if(top STREQUAL sources)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CPACK_CARD_SOURCE_DIR}" log -1 --format=%ct
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    # The trailer line of the top entry: " -- NAME <MAIL>  Fri, 25 Dec 2026 00:00:00 +0000".
    file(STRINGS "${CPACK_CARD_CHANGELOG_FILE}" trailer REGEX "^ -- " LIMIT_COUNT 1)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
      message(FATAL_ERROR "packaging/changelog's top entry has no date")
    endif()
    set(day ${CMAKE_MATCH_1})
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    set(year ${CMAKE_MATCH_3})
    # Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
    # counted in 400-year eras that start on 1 March.
    if(month LESS_EQUAL 2)
      math(EXPR year "${year} - 1")
      math(EXPR shifted "${month} + 9")
    else()
      math(EXPR shifted "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
    if(CMAKE_MATCH_7 STREQUAL "-")
      math(EXPR offset "-${offset}")
    endif()
    math(EXPR epoch "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${offset}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
