# Every third-party library the project uses, found once and offered as targets.
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(GTest REQUIRED)
if(ORVANE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SENTENCEPIECE REQUIRED IMPORTED_TARGET sentencepiece)

find_library(OPENFST_LIBRARY fst REQUIRED)
find_path(OPENFST_INCLUDE_DIR fst/fst.h REQUIRED)
add_library(orvane::openfst INTERFACE IMPORTED)
target_link_libraries(orvane::openfst INTERFACE ${OPENFST_LIBRARY} ${CMAKE_DL_LIBS})
target_include_directories(orvane::openfst INTERFACE ${OPENFST_INCLUDE_DIR})

# OpenBLAS's serial build: every caller runs its products on its own thread,
# and the threaded build's idle workers would spin beside it. The build tree's
# run path finds this build's library at run time.
set(OPENBLAS_SERIAL_SUFFIX ${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial)
find_library(OPENBLAS_SERIAL_LIBRARY openblas PATHS /usr/lib /usr/local/lib
             PATH_SUFFIXES ${OPENBLAS_SERIAL_SUFFIX} NO_DEFAULT_PATH REQUIRED)
find_path(OPENBLAS_SERIAL_INCLUDE_DIR cblas.h PATHS /usr/include /usr/local/include
          PATH_SUFFIXES ${OPENBLAS_SERIAL_SUFFIX} NO_DEFAULT_PATH REQUIRED)
add_library(orvane::openblas INTERFACE IMPORTED)
target_link_libraries(orvane::openblas INTERFACE ${OPENBLAS_SERIAL_LIBRARY})
target_include_directories(orvane::openblas INTERFACE ${OPENBLAS_SERIAL_INCLUDE_DIR})

add_library(orvane::sentencepiece ALIAS PkgConfig::SENTENCEPIECE)
