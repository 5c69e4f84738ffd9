# The build refuses an include that crosses a layer the wrong way: every
# layer library depends on this check, which cmake/check_layers.cmake makes
# over the sources whenever one changes.
set(CARD_LAYERS_STAMP ${CMAKE_BINARY_DIR}/layers.checked)
file(GLOB_RECURSE CARD_LAYERED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/card/*.h ${PROJECT_SOURCE_DIR}/card/*.cpp
  ${PROJECT_SOURCE_DIR}/console/*.h ${PROJECT_SOURCE_DIR}/console/*.cpp)
add_custom_command(OUTPUT ${CARD_LAYERS_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${CARD_LAYERS_STAMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${CARD_LAYERED_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking that every include keeps to its layer"
  VERBATIM)
add_custom_target(layers DEPENDS ${CARD_LAYERS_STAMP})

function(card_layer target)
  add_dependencies(${target} layers)
endfunction()
