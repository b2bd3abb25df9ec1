# SPDX-License-Identifier: Zlib
# Probes built on demand with the game's settings (targets of BUILD_DIR),
# for the tests that check what compiles and what does not.
function(build_probe target result output)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# `target` must fail to build, and its errors must match `why` (a probe that
# fails on something else proves nothing); `what` says what compiling means.
function(expect_refused target why what)
  build_probe(${target} rc out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${target} compiled: ${what}")
  endif()
  if(NOT out MATCHES "${why}")
    message(FATAL_ERROR "${target} failed, but not with \"${why}\":\n${out}")
  endif()
endfunction()
