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
