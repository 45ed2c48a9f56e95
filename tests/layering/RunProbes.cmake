cmake_minimum_required(VERSION 3.25)
# Builds each probe target and checks the outcome it must have.
#   PROBES: a list of "target:compiles|refused:header"
foreach(probe IN LISTS PROBES)
  string(REPLACE ":" ";" parts "${probe}")
  list(GET parts 0 target)
  list(GET parts 1 expected)
  list(GET parts 2 header)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REPLACE "." "\\." pattern "${header}")
  # GCC and Clang word a missing header differently.
  set(not_found "(${pattern}: No such file or directory|'${pattern}' file not found)")
  if(expected STREQUAL "compiles")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${target}: including ${header} must compile:\n${output}")
    endif()
    message(STATUS "${target}: ${header} compiles")
  else()
    if(result EQUAL 0)
      message(FATAL_ERROR "${target}: including ${header} compiled, but the arrows forbid it")
    endif()
    if(NOT output MATCHES "${not_found}")
      message(FATAL_ERROR "${target}: including ${header} failed for another reason than a "
                          "header not found:\n${output}")
    endif()
    message(STATUS "${target}: ${header} refused, not found")
  endif()
endforeach()
