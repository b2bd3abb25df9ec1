# SPDX-License-Identifier: Zlib
# The WebAssembly build (NR_WEB, configured by emcmake through scripts/make-web):
#   neonrally_web      the game for a page: neonrally.js + neonrally.wasm, assets inside
#   neonrally_web_node neonrally-replay, the harness on the headless backend, for node: the
#                      golden replays' parity with the native game
#   neonrally_web_tests the web backend's unit tests, for node
# libpng and zlib come built for wasm from Debian's own sources (NR_WEB_DEPS).
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "NR_WEB builds with emscripten: run scripts/make-web (or emcmake cmake)")
endif()
set(NR_WEB_DEPS "" CACHE PATH "Prefix of libpng and zlib built for wasm")
foreach(lib png16 z)
  if(NOT EXISTS "${NR_WEB_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "NR_WEB_DEPS: no ${NR_WEB_DEPS}/lib/lib${lib}.a (scripts/make-web builds it)")
  endif()
  add_library(nr_web_${lib} STATIC IMPORTED)
  set_target_properties(nr_web_${lib} PROPERTIES IMPORTED_LOCATION "${NR_WEB_DEPS}/lib/lib${lib}.a"
                                                   INTERFACE_INCLUDE_DIRECTORIES "${NR_WEB_DEPS}/include")
endforeach()

add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)
# WebAssembly's 128-bit SIMD (every current browser has it): the rasterizer's
# loops vectorise; the pixels stay the native ones (the parity test compares them).
add_compile_options(-msimd128)
if(NR_WERROR)
  add_compile_options(-Werror)
endif()

file(GLOB_RECURSE NR_ASSET_FILES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/assets/*.png" "${PROJECT_SOURCE_DIR}/assets/*.wav")
nr_embed(neonrally_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES ${NR_ASSET_FILES})

# The front end, the game and the online session's code (whose transport,
# in a browser, never connects), with a WAV reader of its own for SDL's.
add_library(neonrally_web_game STATIC
  ${NR_FRONT_END_SOURCES}
  ${NR_CORE_SOURCES}
  ${NR_SESSION_SOURCES}
  src/platform/web/transport.cpp
  src/platform/web/wav.cpp)
target_include_directories(neonrally_web_game PUBLIC src)
target_compile_definitions(neonrally_web_game PUBLIC NR_VERSION="${PROJECT_VERSION}")
target_link_libraries(neonrally_web_game PUBLIC nr_web_png16 nr_web_z)

# The harness, for the replay under node. It stops a run by throwing.
add_library(neonrally_web_harness STATIC
  src/harness/headless.cpp
  src/harness/replay.cpp
  src/harness/trace_writer.cpp
  src/harness/wav_writer.cpp)
target_link_libraries(neonrally_web_harness PUBLIC neonrally_web_game)
target_compile_options(neonrally_web_harness PRIVATE -fexceptions)

set(NR_WEB_LINK -O2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864)

add_executable(neonrally_web
  src/platform/web/backend.cpp
  src/platform/web/main.cpp
  src/platform/web/mix.cpp
  src/platform/web/pads.cpp)
set_target_properties(neonrally_web PROPERTIES OUTPUT_NAME neonrally SUFFIX ".js")
target_link_libraries(neonrally_web PRIVATE neonrally_web_game neonrally_assets)
# The game blocks in its own loops (the intro's phases, the main loop, the
# exit's hold): the unwinding transform lets each wait give the page back.
target_link_options(neonrally_web PRIVATE ${NR_WEB_LINK}
  --no-entry -sENVIRONMENT=web -sFILESYSTEM=0 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=['nr_web_wait_frame','nr_web_yield']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall']" "-sEXPORTED_FUNCTIONS=['_nr_web_run']"
  --js-library "${PROJECT_SOURCE_DIR}/src/platform/web/library.js")
set_property(TARGET neonrally_web APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/src/platform/web/library.js")

add_executable(neonrally_web_node src/harness/replay_main.cpp src/platform/web/desktop_only.cpp)
target_link_libraries(neonrally_web_node PRIVATE neonrally_web_harness neonrally_assets)
target_compile_options(neonrally_web_node PRIVATE -fexceptions)
target_link_options(neonrally_web_node PRIVATE ${NR_WEB_LINK} -fexceptions -sENVIRONMENT=node
  -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)

# The web backend's own pieces under node, with GoogleTest built from
# Debian's sources (libgtest-dev) when they are there.
set(NR_GTEST_SRC /usr/src/googletest/googletest)
if(EXISTS "${NR_GTEST_SRC}/src/gtest-all.cc")
  add_library(nr_web_gtest STATIC "${NR_GTEST_SRC}/src/gtest-all.cc" "${NR_GTEST_SRC}/src/gtest_main.cc")
  target_include_directories(nr_web_gtest SYSTEM PUBLIC "${NR_GTEST_SRC}/include" PRIVATE "${NR_GTEST_SRC}")
  target_compile_options(nr_web_gtest PRIVATE -w)
  add_executable(neonrally_web_tests tests/web/web_backend_test.cpp src/platform/web/mix.cpp src/platform/web/pads.cpp)
  target_link_libraries(neonrally_web_tests PRIVATE neonrally_web_game nr_web_gtest)
  target_link_options(neonrally_web_tests PRIVATE ${NR_WEB_LINK} -sENVIRONMENT=node -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)
endif()
