# SPDX-License-Identifier: Zlib
# Writes the registry header's usage example (the lines of its opening
# comment indented by three spaces) into a source file of its own, so that the tests build it as
# a reader would copy it. Inside a namespace: its globals' names are the
# game's too.
file(READ "${HEADER}" text)
# The example sits in the header's opening comment, before its code.
string(FIND "${text}" "#pragma once" opening_end)
string(SUBSTRING "${text}" 0 ${opening_end} text)
# CMake lists split on ';', and the example's lines end in them.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REGEX MATCHALL "\n//   [^\n]*" lines "${text}")
if(NOT lines)
  message(FATAL_ERROR "${HEADER} has no example")
endif()
set(code "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n//   " "" line "${line}")
  string(APPEND code "${line}\n")
endforeach()
string(REPLACE "<semicolon>" ";" code "${code}")
file(WRITE "${OUTPUT}.new"
     "// SPDX-License-Identifier: Zlib\n"
     "// Written by tests/state_probes/example.cmake from the example in platform/state.h.\n"
     "#include \"platform/platform.h\"\n\nnamespace state_example {\n\n${code}\n}  // namespace state_example\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
