# Fails when a source includes a header of a layer it may not use:
#   console/            the model: only itself
#   console/<platform>/ the model and its own folder
#   console/gif/        only itself: a file format, no model
#   card/               the model and itself; its entry points beside it
#                       (terminal_main.cpp, web_main.cpp) also their platform
# Run as: cmake -DSOURCE_DIR=<project> [-DSTAMP=<file>] -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

# What a file may include: a list of folder prefixes, "console/" meaning
# the model's own files only (no sub-folder).
function(allowed_for file out)
  if(file MATCHES "^card/terminal_main\\.cpp$")
    set(${out} "card/;console/;console/terminal/" PARENT_SCOPE)
  elseif(file MATCHES "^card/web_main\\.cpp$")
    set(${out} "card/;console/;console/web/" PARENT_SCOPE)
  elseif(file MATCHES "^console/gif/")
    set(${out} "console/gif/" PARENT_SCOPE)
  elseif(file MATCHES "^card/")
    set(${out} "card/;console/" PARENT_SCOPE)
  elseif(file MATCHES "^console/([a-z_]+)/")
    set(${out} "console/;console/${CMAKE_MATCH_1}/" PARENT_SCOPE)
  else()
    set(${out} "console/" PARENT_SCOPE)
  endif()
endfunction()

function(include_allowed include prefixes out)
  foreach(prefix IN LISTS prefixes)
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${include}" 0 ${length} head)
    if(head STREQUAL prefix)
      string(SUBSTRING "${include}" ${length} -1 rest)
      # The model's own prefix does not reach into a platform's folder.
      if(NOT (prefix STREQUAL "console/" AND rest MATCHES "/"))
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/card/*.h ${SOURCE_DIR}/card/*.cpp ${SOURCE_DIR}/console/*.h ${SOURCE_DIR}/console/*.cpp)
set(faults "")
foreach(file IN LISTS sources)
  allowed_for(${file} prefixes)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
    include_allowed("${include}" "${prefixes}" ok)
    if(NOT ok)
      string(APPEND faults "  ${file} includes ${include}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross a layer the wrong way:\n${faults}"
                      "The model (console/) knows no platform and no program; a platform "
                      "(console/<platform>/) knows only the model; the GIF writer (console/gif/) knows "
                      "nothing but itself; the card (card/) knows only the model, and only its entry "
                      "points know a platform.")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
