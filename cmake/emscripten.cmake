# The web edition's toolchain: emscripten's own toolchain file, found
# through the emscripten on the PATH (em-config names its root), so that
# `cmake --preset web` needs no emcmake and no path of one machine. Under
# emcmake, which names emscripten's file itself, this file is not read.
find_program(KORVAN_EM_CONFIG em-config)
if(NOT KORVAN_EM_CONFIG)
  message(FATAL_ERROR "em-config not found: the web build needs emscripten "
                      "(scripts/install-deps.sh emscripten)")
endif()
execute_process(COMMAND ${KORVAN_EM_CONFIG} EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE KORVAN_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${KORVAN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "em-config names no emscripten with a CMake toolchain "
                      "(EMSCRIPTEN_ROOT: '${KORVAN_EMSCRIPTEN_ROOT}')")
endif()
include(${KORVAN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
