# The layer check, from the one table in cmake/layers.cmake. It fails when
#   - a source includes a header of a layer it may not use, or lives in a
#     folder of console/ that the table does not have;
#   - with LINKS, a target links a layer it may not use. LINKS is the file
#     the build writes (layer-links.txt), one "target: linked ..." a line.
# What may be used:
#   console/            the model: only itself
#   console/<folder>/   the model, itself and the layers its row uses
#   card/               the model and itself; an entry point
#                       (card/<entry>.cpp) also the platforms whose rows
#                       name it, and what they use
# Run as: cmake -DSOURCE_DIR=<project> [-DLINKS=<file>] [-DSTAMP=<file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(folders "")
foreach(row IN LISTS CARD_LAYERS)
  card_split_row("${row}")
  list(APPEND folders ${card_row_folder})
  set(uses_${card_row_folder} ${card_row_uses})
  foreach(entry IN LISTS card_row_entries)
    list(APPEND platforms_of_${entry} ${card_row_folder})
  endforeach()
endforeach()

# The layers a folder of the table may use: itself and its row's uses.
function(layers_of folder out)
  set(${out} ${folder} ${uses_${folder}} PARENT_SCOPE)
endfunction()

# The layers an entry point may use: its platforms and what they use.
function(layers_of_entry entry out)
  set(result "")
  foreach(platform IN LISTS platforms_of_${entry})
    layers_of(${platform} layers)
    list(APPEND result ${layers})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(faults "")

# Includes.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/card/*.h ${SOURCE_DIR}/card/*.cpp ${SOURCE_DIR}/console/*.h ${SOURCE_DIR}/console/*.cpp)
foreach(file IN LISTS sources)
  # What the file may include: the model's own files, and these folders.
  set(card_allowed FALSE)
  set(layers "")
  set(entry "")
  if(file MATCHES "^card/([a-z_]+)\\.cpp$")
    set(entry ${CMAKE_MATCH_1})
  endif()
  if(entry AND DEFINED platforms_of_${entry})
    set(card_allowed TRUE)
    layers_of_entry(${entry} layers)
  elseif(file MATCHES "^card/")
    set(card_allowed TRUE)
  elseif(file MATCHES "^console/([a-z_]+)/")
    set(folder ${CMAKE_MATCH_1})
    if(NOT folder IN_LIST folders)
      string(APPEND faults "  ${file} is in console/${folder}/, which is no layer of cmake/layers.cmake\n")
      continue()
    endif()
    layers_of(${folder} layers)
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
    if(include MATCHES "^console/[^/]+$")
      continue()  # the model: every layer may use it
    elseif(include MATCHES "^card/" AND card_allowed)
      continue()
    elseif(include MATCHES "^console/([a-z_]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      continue()
    elseif(NOT include MATCHES "^(card|console)/")
      continue()  # not the project's: the system's or a library's
    endif()
    string(APPEND faults "  ${file} includes ${include}\n")
  endforeach()
endforeach()

# Links.
if(LINKS)
  file(STRINGS ${LINKS} link_lines)
  foreach(line IN LISTS link_lines)
    if(NOT line MATCHES "^([^:]+):(.*)$")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" links)
    separate_arguments(links)
    # What the target may link.
    if(target STREQUAL CARD_MODEL_LIBRARY)
      set(allowed "")
    elseif(target STREQUAL CARD_PROGRAM_LIBRARY)
      set(allowed ${CARD_MODEL_LIBRARY})
    elseif(target MATCHES "^card/(.+)$")
      layers_of_entry(${CMAKE_MATCH_1} layers)
      set(allowed ${CARD_MODEL_LIBRARY} ${CARD_PROGRAM_LIBRARY})
      foreach(layer IN LISTS layers)
        list(APPEND allowed console_${layer})
      endforeach()
    elseif(target MATCHES "^console_(.+)$" AND CMAKE_MATCH_1 IN_LIST folders)
      set(folder ${CMAKE_MATCH_1})
      set(allowed ${CARD_MODEL_LIBRARY})
      foreach(use IN LISTS uses_${folder})
        list(APPEND allowed console_${use})
      endforeach()
    else()
      string(APPEND faults "  ${target} is no layer of cmake/layers.cmake\n")
      continue()
    endif()
    foreach(link IN LISTS links)
      # An entry point may use another's part that needs no more than it.
      set(part "")
      if(target MATCHES "^card/" AND link MATCHES "^card/(.+)$")
        set(part ${CMAKE_MATCH_1})
      endif()
      if(part)
        layers_of_entry(${part} needed)
        if(layers)
          list(REMOVE_ITEM needed ${layers})
        endif()
        if(NOT needed)
          continue()
        endif()
      endif()
      if(NOT link IN_LIST allowed)
        string(APPEND faults "  ${target} links ${link}\n")
      endif()
    endforeach()
  endforeach()
endif()

if(faults)
  message(FATAL_ERROR "Includes or links that cross a layer the wrong way:\n${faults}"
                      "The model (console/) knows no platform and no program; a layer "
                      "(console/<folder>/) knows the model and what its row in cmake/layers.cmake "
                      "uses; the card (card/) knows only the model, and only its entry points know "
                      "the platforms whose rows name them.")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
