# GoogleTest programs for the modules that know no toolkit: declared once,
# they build and run on Linux (the system's GoogleTest) and in the Windows
# build (googletest from its sources, set up before this file is included),
# where CTest runs them through the cross-compiling emulator (wine).
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()

# korvan_add_gtest(NAME SOURCES file... LIBS target...): one program, one
# CTest test, with tests/support on its include path.
function(korvan_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
