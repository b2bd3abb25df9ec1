# SPDX-License-Identifier: Zlib
# Builds the two probes with the game's settings: the one that keeps to the
# platform's header must compile, the one that includes SDL must not.
include("${CMAKE_CURRENT_LIST_DIR}/../build_probe.cmake")

build_probe(nr_boundary_platform_only ok_rc ok_out)
if(NOT ok_rc EQUAL 0)
  message(FATAL_ERROR "game code using only the platform's header failed to build:\n${ok_out}")
endif()
expect_refused(nr_boundary_sdl_in_game "SDL\\.h" "game code including <SDL.h> compiled: SDL's headers leak into the game")
message(STATUS "boundary holds: <SDL.h> is not on the game's include path")

# Headers that sit on every include path (ENet's, libpng's, X11's) cannot be
# kept out by the include path: the game's sources are read for them instead.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE game_sources "${SOURCE_DIR}/src/shell/*" "${SOURCE_DIR}/src/menus/*"
     "${SOURCE_DIR}/src/match/*" "${SOURCE_DIR}/src/effects/*")
foreach(source IN LISTS game_sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|GL/|png|enet/|X11/|zlib)")
  if(includes)
    message(FATAL_ERROR "${source} includes a library the platform alone may use: ${includes}")
  endif()
endforeach()
list(LENGTH game_sources read)
message(STATUS "boundary holds: none of the game's ${read} sources includes SDL, OpenGL, libpng, ENet, X11 or zlib")
