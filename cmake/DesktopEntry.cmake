# SPDX-License-Identifier: Zlib
# nr_desktop_entry(<source entry> <absolute path of the binary> <output>)
# Writes the desktop entry with its Exec key set to the binary's path, quoted
# and escaped as desktop entries want when the path holds a reserved character.
function(nr_desktop_entry src exe out)
  set(cmd "${exe}")
  if(cmd MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" cmd "${cmd}")
    set(cmd "\"${cmd}\"")
  endif()
  # Then the escapes of a string value, and of a field code.
  string(REPLACE "\\" "\\\\" cmd "${cmd}")
  string(REPLACE "%" "%%" cmd "${cmd}")
  file(READ "${src}" entry)
  # The line is replaced by position: a regex replacement would read the
  # backslashes of the value as its own escapes.
  string(FIND "${entry}" "\nExec=" at)
  if(at LESS 0)
    message(FATAL_ERROR "${src} has no Exec key")
  endif()
  math(EXPR at "${at} + 6")
  string(SUBSTRING "${entry}" 0 ${at} head)
  string(SUBSTRING "${entry}" ${at} -1 tail)
  string(FIND "${tail}" "\n" eol)
  string(SUBSTRING "${tail}" ${eol} -1 tail)
  file(WRITE "${out}" "${head}${cmd}${tail}")
endfunction()
