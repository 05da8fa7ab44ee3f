# The layering of the project's libraries, lowest first. A library's layer
# is that of the folder it is defined in (the longest prefix listed below);
# orvane_check_layers() fails the configuration when a library links one of
# a higher layer. Programs and tests may link any layer.
set(ORVANE_LAYER_FOLDERS
  # 1: the compatible library layers, the HTTP layer, the message schemas
  "speech-engine/kaldi-compat=1"
  "code-engine/marian-compat=1"
  "http-server=1"
  "proto=1"
  "orvane-driver/platform-standin=1"
  # 2: the speech engine's extensions of the recognition library
  "speech-engine/decoder-ext=2"
  # 3: the deliverables' own code
  "speech-engine/server=3"
  "code-engine/server=3"
  "orvane-driver/src=3"
  # 4: tools, test support and benchmarks, over everything else
  "test-support=4"
  "http-server/tests=4"
  "speech-engine/tests=4"
  "speech-engine/tools=4"
  "speech-engine/benchmarks=4"
  "code-engine/tests=4"
  "code-engine/tools=4"
  "code-engine/benchmarks=4"
  "orvane-driver/test=4")

# Sets `out` to the layer of `folder` (relative to the project root), or ""
# when no listed prefix covers it.
function(_orvane_layer_of folder out)
  set(best_length 0)
  set(layer "")
  foreach(entry IN LISTS ORVANE_LAYER_FOLDERS)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 prefix)
    list(GET parts 1 number)
    string(LENGTH "${prefix}" length)
    if((folder STREQUAL prefix OR folder MATCHES "^${prefix}/") AND length GREATER best_length)
      set(best_length ${length})
      set(layer ${number})
    endif()
  endforeach()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Appends the library targets defined in `dir` and below to `out`.
function(_orvane_collect_libraries dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _orvane_collect_libraries(${child} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(orvane_check_layers)
  set(libraries "")
  _orvane_collect_libraries(${PROJECT_SOURCE_DIR} libraries)
  foreach(library IN LISTS libraries)
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    _orvane_layer_of("${folder}" layer)
    if(layer STREQUAL "")
      message(FATAL_ERROR "library ${library} in ${folder}: the folder has no layer in "
                          "cmake/OrvaneLayers.cmake")
    endif()
    set(${library}_layer ${layer})
    set(${library}_folder ${folder})
  endforeach()
  foreach(library IN LISTS libraries)
    get_target_property(links ${library} LINK_LIBRARIES)
    get_target_property(interface_links ${library} INTERFACE_LINK_LIBRARIES)
    foreach(dependency IN LISTS links interface_links)
      if(DEFINED ${dependency}_layer AND ${dependency}_layer GREATER ${library}_layer)
        message(FATAL_ERROR "library ${library} (${${library}_folder}, layer ${${library}_layer}) "
                "links ${dependency} (${${dependency}_folder}, layer ${${dependency}_layer}), "
                "a layer above it")
      endif()
    endforeach()
  endforeach()
endfunction()
