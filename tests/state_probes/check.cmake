# SPDX-License-Identifier: Zlib
# Builds the campos probes with the game's settings: the complete list must
# compile; a list that leaves a member off, or names one twice, must not, and
# must fail on that check rather than on anything else.
include("${CMAKE_CURRENT_LIST_DIR}/../build_probe.cmake")

build_probe(nr_state_probe_complete rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a class with every member on its campos list failed to build:\n${out}")
endif()
expect_refused(nr_state_probe_missing_member "decomposes into 3 elements"
               "a class registered with a member off its campos list, which save, restore and hash would miss")
expect_refused(nr_state_probe_member_twice "names one member twice"
               "a class registered with a campos list that names a member twice and leaves another off")
message(STATUS "a class registers only with every member on its campos list, each once")
