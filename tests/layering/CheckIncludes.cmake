cmake_minimum_required(VERSION 3.25)
# Reads every quoted include of the project's sources:
# - none may hold "..": a path climbing out of its folder would pass by the
#   include roots that enforce the arrows;
# - a file in src/<module>/ may name only the modules that the arrows allow
#   it, and itself.
#   SOURCE_DIR: the project's root, whose cmake/Layering.cmake holds the
#   arrows.
include(${SOURCE_DIR}/cmake/Layering.cmake)
set(modules ${KORVAN_MODULES})

set(faults)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
  ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(module "")
  if(file MATCHES "^src/([^/]+)/")
    set(module ${CMAKE_MATCH_1})
    if(NOT module IN_LIST modules)
      list(APPEND faults "${file}: module folder ${module} is not in the arrows")
      set(module "")
    endif()
  endif()
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "include[ \t]*[\"<]([^\">]*)[\">]")
      continue()
    endif()
    set(path ${CMAKE_MATCH_1})
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND faults "${file}: ${line}")
    elseif(module AND line MATCHES "\"" AND path MATCHES "^([^/]+)/")
      set(named ${CMAKE_MATCH_1})
      if(named IN_LIST modules AND NOT named IN_LIST KORVAN_ALLOWED_${module})
        list(APPEND faults "${file}: ${line} (${module} may not include ${named})")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH files checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the arrows:\n  ${text}")
endif()
message(STATUS "${checked} files, every include within the arrows")
