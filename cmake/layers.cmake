# The layers under the card, as data. Both the build (this file, included
# from the top-level CMakeLists.txt) and the layer check
# (cmake/check_layers.cmake, also run on its own) read this one table, so
# adding a platform or a piece of shared machinery is a folder under
# console/ and a row here.
#
# A row: folder|kind|uses|builds|entry points
#   folder       console/<folder>/, which builds the library console_<folder>
#   kind         machinery (shared by every platform of a kind) or platform
#   uses         the layers of this table it may link and include, besides
#                the model (console/), comma-separated
#   builds       native, web or all: which builds have it
#   entry points the card's entry points (card/<name>.cpp) that compose the
#                card with this platform, comma-separated
set(CARD_LAYERS
  "posix|machinery||native|command_line"
  "raster|machinery||all|"
  "gif|machinery||all|"
  "terminal|platform|posix|native|terminal_main"
  "web|platform|raster|all|web_main"
  "recorder|platform|raster,gif|all|terminal_main,web_main,card_gif")

# The model and the card, which are not rows: the model uses nothing, the
# card the model only.
set(CARD_MODEL_LIBRARY console)
set(CARD_PROGRAM_LIBRARY card_program)

# Splits a row into card_row_<field> variables in the caller's scope.
macro(card_split_row row)
  string(REPLACE "|" ";" card_row_fields "${row}")
  list(LENGTH card_row_fields card_row_count)
  if(NOT card_row_count EQUAL 5)
    message(FATAL_ERROR "cmake/layers.cmake: a row needs five fields: ${row}")
  endif()
  list(GET card_row_fields 0 card_row_folder)
  list(GET card_row_fields 1 card_row_kind)
  list(GET card_row_fields 2 card_row_uses)
  list(GET card_row_fields 3 card_row_builds)
  list(GET card_row_fields 4 card_row_entries)
  string(REPLACE "," ";" card_row_uses "${card_row_uses}")
  string(REPLACE "," ";" card_row_entries "${card_row_entries}")
endmacro()

# Script mode (the layer check run on its own) needs only the table.
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

# The layers this build has, lowest first, as their folders.
set(CARD_BUILD_LAYERS "")
foreach(row IN LISTS CARD_LAYERS)
  card_split_row("${row}")
  if(card_row_builds STREQUAL "all"
     OR (card_row_builds STREQUAL "native" AND NOT EMSCRIPTEN)
     OR (card_row_builds STREQUAL "web" AND EMSCRIPTEN))
    list(APPEND CARD_BUILD_LAYERS ${card_row_folder})
  endif()
endforeach()

# Every layer library depends on the include check, which runs over the
# sources whenever one changes.
set(CARD_LAYERS_STAMP ${CMAKE_BINARY_DIR}/layers.checked)
file(GLOB_RECURSE CARD_LAYERED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/card/*.h ${PROJECT_SOURCE_DIR}/card/*.cpp
  ${PROJECT_SOURCE_DIR}/console/*.h ${PROJECT_SOURCE_DIR}/console/*.cpp)
add_custom_command(OUTPUT ${CARD_LAYERS_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${CARD_LAYERS_STAMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${CARD_LAYERED_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
          ${PROJECT_SOURCE_DIR}/cmake/layers.cmake
  COMMENT "Checking that every include keeps to its layer"
  VERBATIM)
add_custom_target(layers DEPENDS ${CARD_LAYERS_STAMP})

function(card_layer target)
  add_dependencies(${target} layers)
endfunction()

# An executable made from card/<entry>.cpp: it links the card and every
# layer whose row names the entry point.
function(card_entry_point target entry)
  add_executable(${target} ${entry}.cpp)
  card_link_entry(${target} ${entry} PRIVATE)
endfunction()

# A part of the card's entry points in a library of its own, made from
# card/<entry>.cpp (the terminal's command line, which tests use too),
# judged as an entry point.
function(card_entry_part target entry)
  add_library(${target} STATIC ${entry}.cpp)
  card_link_entry(${target} ${entry} PUBLIC)
  card_layer(${target})
endfunction()

function(card_link_entry target entry scope)
  target_link_libraries(${target} ${scope} ${CARD_PROGRAM_LIBRARY})
  foreach(row IN LISTS CARD_LAYERS)
    card_split_row("${row}")
    if(entry IN_LIST card_row_entries AND card_row_folder IN_LIST CARD_BUILD_LAYERS)
      target_link_libraries(${target} ${scope} console_${card_row_folder})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CARD_ENTRY_POINTS "${target}=${entry}")
endfunction()

# The links between the layers' targets, one line each ("target: linked
# linked ..."), for the link check. Written once every target exists.
function(card_write_layer_links file)
  set(targets ${CARD_MODEL_LIBRARY} ${CARD_PROGRAM_LIBRARY})
  foreach(folder IN LISTS CARD_BUILD_LAYERS)
    list(APPEND targets console_${folder})
  endforeach()
  get_property(entries GLOBAL PROPERTY CARD_ENTRY_POINTS)
  foreach(pair IN LISTS entries)
    string(REGEX REPLACE "=.*$" "" target "${pair}")
    list(APPEND targets ${target})
  endforeach()
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    # Only the links between the project's own layers are judged; an entry
    # point's part goes by its source's name.
    set(own "")
    foreach(link IN LISTS links)
      if(link STREQUAL CARD_MODEL_LIBRARY OR link STREQUAL CARD_PROGRAM_LIBRARY OR link MATCHES "^console_")
        list(APPEND own ${link})
      endif()
      foreach(pair IN LISTS entries)
        if(pair MATCHES "^${link}=(.*)$")
          list(APPEND own "card/${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endforeach()
    string(REPLACE ";" " " own "${own}")
    # An entry point is judged by its source's name.
    set(name ${target})
    foreach(pair IN LISTS entries)
      if(pair MATCHES "^${target}=(.*)$")
        set(name "card/${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(APPEND text "${name}: ${own}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
