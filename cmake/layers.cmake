# Run as a script, the file sets its own policies.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Each directory includes only from its own and the layers it names: the
# arrows of CONTRIBUTING.md, so a wrong-way include stops the build.
#
# kav_layer_violations(<out> <directory> <own layer> <allowed layers...>)
# sets <out> to one line per include that reaches another layer.
function(kav_layer_violations out directory own)
  file(GLOB_RECURSE sources ${directory}/*.cpp ${directory}/*.h)
  set(found "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" layer "${include}")
      if(NOT layer STREQUAL own AND NOT layer IN_LIST ARGN)
        list(APPEND found "${source}: ${include} reaches ${layer}/, which ${own}/ may not use")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# In a CMakeLists.txt: check the current directory. Its sources are
# dependencies of the configure step, so an edit is checked at the next build.
function(kav_check_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ALLOWED")
  file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  kav_layer_violations(found ${CMAKE_CURRENT_SOURCE_DIR} ${own} ${arg_ALLOWED})
  file(GLOB_RECURSE sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  if(found)
    list(JOIN found "\n" lines)
    message(FATAL_ERROR "${lines}\n${own}/ may use only: ${arg_ALLOWED} (see CONTRIBUTING.md)")
  endif()
endfunction()

# In script mode (cmake -DDIRECTORY=... -DOWN=... -DALLOWED=a;b -P layers.cmake),
# as the suite runs it on a tree with a planted wrong-way include.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kav_layer_violations(found ${DIRECTORY} ${OWN} ${ALLOWED})
  if(found)
    list(JOIN found "\n" lines)
    message(FATAL_ERROR "${lines}")
  endif()
endif()
