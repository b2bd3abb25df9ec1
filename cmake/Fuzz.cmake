# SPDX-License-Identifier: Zlib
# libFuzzer targets for what the project reads from outside: the harness's
# input file and its command line, and a packet from the network. Each
# target compiles its parser's own source with the fuzzer's coverage and the
# sanitizers; the rest comes from the game's library. CTest runs every seed once, then a bounded search.
set(NR_FUZZ_SECONDS 60 CACHE STRING "Seconds of fuzzing per target in the test suite")
set(NR_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

set(NR_FUZZ_SOURCES_input src/harness/replay.cpp src/harness/trace_writer.cpp)
set(NR_FUZZ_SOURCES_options src/harness/replay.cpp src/harness/trace_writer.cpp)
set(NR_FUZZ_SOURCES_packet src/platform/net/protocol.cpp)

foreach(target input options packet)
  set(exe fuzz_${target})
  add_executable(${exe} tests/fuzz/${target}_fuzz.cpp ${NR_FUZZ_SOURCES_${target}})
  target_include_directories(${exe} PRIVATE tests/fuzz)
  target_compile_options(${exe} PRIVATE ${NR_FUZZ_FLAGS})
  target_link_options(${exe} PRIVATE ${NR_FUZZ_FLAGS})
  target_link_libraries(${exe} PRIVATE neonrally_harness)

  set(seeds "${PROJECT_SOURCE_DIR}/tests/fuzz/${target}")
  set(found "${PROJECT_BINARY_DIR}/fuzz/${target}")
  file(MAKE_DIRECTORY "${found}")
  # Every seed (the findings kept as regression cases among them), once.
  add_test(NAME fuzz_${target}_seeds COMMAND ${exe} -runs=0 "${seeds}")
  # The search: new inputs go to the build tree, the seeds stay as they are.
  add_test(NAME fuzz_${target}_${NR_FUZZ_SECONDS}s
           COMMAND ${exe} -max_total_time=${NR_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -dict=${PROJECT_SOURCE_DIR}/tests/fuzz/${target}.dict
                   -print_final_stats=1 -artifact_prefix=${PROJECT_BINARY_DIR}/fuzz/${target}- "${found}" "${seeds}")
  set_tests_properties(fuzz_${target}_seeds PROPERTIES TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  # Alone: a fuzzer keeps a core busy, which the tests that watch real frames would feel.
  set_tests_properties(fuzz_${target}_${NR_FUZZ_SECONDS}s PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endforeach()
