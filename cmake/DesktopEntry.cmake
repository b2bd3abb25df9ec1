# SPDX-License-Identifier: Zlib
# nr_desktop_entry(<source entry> <absolute path of the binary> <output>)
# Writes the desktop entry with each Exec key (its actions' too) starting the
# binary by its path, quoted and escaped as desktop entries want when the path
# holds a reserved character.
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
  # Every Exec key, the entry's and its actions': the program (the value's
  # first word) becomes the path, the arguments after it stay. Lines are
  # replaced by position: a regex replacement would read the backslashes of
  # the value as its own escapes.
  set(done "")
  set(count 0)
  foreach(line RANGE 64)
    string(FIND "${entry}" "\nExec=" at)
    if(at LESS 0)
      break()
    endif()
    math(EXPR at "${at} + 6")
    string(SUBSTRING "${entry}" 0 ${at} head)
    string(SUBSTRING "${entry}" ${at} -1 tail)
    string(FIND "${tail}" "\n" eol)
    string(SUBSTRING "${tail}" 0 ${eol} value)
    string(SUBSTRING "${tail}" ${eol} -1 tail)
    string(FIND "${value}" " " space)
    set(args "")
    if(space GREATER -1)
      string(SUBSTRING "${value}" ${space} -1 args)
    endif()
    string(APPEND done "${head}${cmd}${args}")
    set(entry "${tail}")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${src} has no Exec key")
  endif()
  file(WRITE "${out}" "${done}${entry}")
endfunction()
