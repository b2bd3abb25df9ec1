# SPDX-License-Identifier: Zlib
# The game a player installs holds none of the test harness: its symbols are
# read with nm and must name none of the harness's pieces. The harness's own
# program, which must hold them, shows that the names are really looked for.
#   cmake -DNM=nm -DGAME=path/neonrally -DHARNESS=path/neonrally-replay -P harness_check.cmake
set(harness_names "nr::RunReplay" "nr::ParseReplayArgs" "nr::HeadlessBackend" "nr::OffscreenGl"
                  "nr::OfflineMix" "nr::TextTrace" "nr::WavWriter")

function(defined_symbols binary out)
  execute_process(COMMAND "${NM}" -C --defined-only "${binary}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR symbols STREQUAL "")
    message(FATAL_ERROR "nm could not read ${binary}: ${err}")
  endif()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

defined_symbols("${HARNESS}" harness_symbols)
foreach(name IN LISTS harness_names)
  string(FIND "${harness_symbols}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${HARNESS} defines no ${name}: the check would not see it in the game either")
  endif()
endforeach()

defined_symbols("${GAME}" game_symbols)
foreach(name IN LISTS harness_names)
  string(FIND "${game_symbols}" "${name}" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${game_symbols}" ${at} 120 where)
    message(FATAL_ERROR "the game holds the harness's ${name}: ${where}")
  endif()
endforeach()
message(STATUS "the game holds none of the harness (${harness_names})")
