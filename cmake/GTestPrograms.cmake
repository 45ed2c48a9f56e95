# GoogleTest programs for the modules that know no toolkit: declared once,
# they build and run on Linux (the system's GoogleTest) and in the Windows
# build (googletest from its sources, set up before this file is included),
# where CTest runs them through the cross-compiling emulator (wine).
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()

# korvan_add_gtest(NAME SOURCES file... LIBS target... [LABEL label]): one
# program, one CTest test (labelled unit unless given), with tests/support on
# its include path.
function(korvan_add_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL})
endfunction()
