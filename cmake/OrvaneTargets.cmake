include(GoogleTest)

# orvane_add_gtest(NAME SOURCES src... [LIBS lib...])
# A GoogleTest executable whose tests CTest runs one by one, each process with
# a temporary folder of its own (testing::TempDir()). Tests find the
# repository and the shared fixtures through ORVANE_SOURCE_DIR and
# ORVANE_SHARED_DIR.
function(orvane_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvane_gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ORVANE_SHARED_DIR="${ORVANE_SHARED_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 900)
endfunction()

# orvane_add_benchmark(NAME SOURCES src... [LIBS lib...])
# A Google Benchmark executable; built with the project, never run by CTest.
function(orvane_add_benchmark name)
  if(NOT ORVANE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ORVANE_SHARED_DIR="${ORVANE_SHARED_DIR}")
endfunction()

# orvane_add_fuzz_target(NAME SOURCES src... [LIBS lib...] CORPUS dir [OPTIONS flag...])
# A libFuzzer program, built only with ORVANE_FUZZ; the target
# orvane_fuzz_targets builds them all. `dir` (relative to the calling folder)
# holds the seed corpus, read recursively; OPTIONS are the libFuzzer flags
# scripts/fuzz runs the target with (-max_len=, -timeout=, ...). Every target
# is listed in <build>/fuzz-targets.txt, one line of tab-separated fields:
# name, executable, corpus folder, options.
function(orvane_add_fuzz_target name)
  if(NOT ORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "orvane_add_fuzz_target(${name}): CORPUS is required")
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "orvane_add_fuzz_target(${name}): no corpus folder ${corpus}")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT TARGET orvane_fuzz_targets)
    add_custom_target(orvane_fuzz_targets)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orvane_write_fuzz_target_list)
  endif()
  add_dependencies(orvane_fuzz_targets ${name})
  list(JOIN F_OPTIONS " " options)
  set_property(GLOBAL APPEND_STRING PROPERTY ORVANE_FUZZ_TARGET_LINES
               "${name}\t$<TARGET_FILE:${name}>\t${corpus}\t${options}\n")
endfunction()

# Writes <build>/fuzz-targets.txt once every folder has added its targets.
function(_orvane_write_fuzz_target_list)
  get_property(lines GLOBAL PROPERTY ORVANE_FUZZ_TARGET_LINES)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}")
endfunction()
