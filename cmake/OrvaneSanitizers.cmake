# Compile and link flags of the sanitizer builds, from three options:
#   ORVANE_SANITIZE  AddressSanitizer and UndefinedBehaviorSanitizer;
#   ORVANE_TSAN      ThreadSanitizer (clang only: gcc's does not support the
#                    atomic fences of Boost.Asio);
#   ORVANE_FUZZ      the fuzz targets (clang's libFuzzer), over AddressSanitizer
#                    and UndefinedBehaviorSanitizer, with every library
#                    instrumented for libFuzzer's coverage.
# ThreadSanitizer excludes the other two. ORVANE_SANITIZED is set when any of
# them is on: such programs cannot be loaded into unsanitized hosts.
if(ORVANE_TSAN AND (ORVANE_SANITIZE OR ORVANE_FUZZ))
  message(FATAL_ERROR "ORVANE_TSAN cannot be combined with ORVANE_SANITIZE or ORVANE_FUZZ")
endif()
foreach(option IN ITEMS ORVANE_TSAN ORVANE_FUZZ)
  if(${option} AND NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
                        AND CMAKE_C_COMPILER_ID STREQUAL "Clang"))
    message(FATAL_ERROR "${option} needs clang: configure a new build folder with "
                        "CC=clang CXX=clang++")
  endif()
endforeach()

if(ORVANE_SANITIZE OR ORVANE_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ORVANE_SANITIZE OR ORVANE_TSAN OR ORVANE_FUZZ)
  set(ORVANE_SANITIZED ON)
else()
  set(ORVANE_SANITIZED OFF)
endif()
