# The test programs, declared once for every platform: GoogleTest programs
# for the modules that know no toolkit (korvan_add_gtest), which build and
# run on Linux, in the Windows build (under wine, the cross-compiling
# emulator) and in the web build (under node), and QtTest programs for the
# Qt window and what it alone links (korvan_add_test, Linux only).

# GoogleTest: the installed one, or built from its sources where the build
# is a cross build (cmake/Platforms.cmake says which).
if(KORVAN_PLATFORM_GOOGLETEST STREQUAL "sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  if(NOT KORVAN_PLATFORM_THREADS)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  endif()
  add_subdirectory(${KORVAN_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# korvan_test_program(NAME gtest|qt SOURCES file... LIBS target... [LABEL
# label]): one program, one CTest test (labelled unit unless given), with
# tests/support on its include path. LABEL is the test's CTest label: `ctest
# -L unit` runs the fast tests of one module at a time, -L gui the windows',
# -L e2e those that start real servers or programs, -L layering the include
# probes.
function(korvan_test_program name framework)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL})
  if(framework STREQUAL "gtest")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# korvan_add_gtest(NAME SOURCES file... LIBS target... [LABEL label])
function(korvan_add_gtest name)
  korvan_test_program(${name} gtest ${ARGN})
endfunction()

# korvan_add_test(NAME SOURCES file... LIBS target... [LABEL label]): a QtTest
# program, run on the offscreen platform.
function(korvan_add_test name)
  korvan_test_program(${name} qt ${ARGN})
endfunction()
