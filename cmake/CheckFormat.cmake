# Run as a test (cmake -P): every C++ source and header of the tree as
# .clang-format writes it. CLANG_FORMAT names the program and ROOT the tree.
# Formatting differs between clang-format's major versions, so the check
# holds for the one that the project installs (Debian 12's, 14).
file(GLOB_RECURSE sources
     "${ROOT}/src/*.cpp" "${ROOT}/src/*.h"
     "${ROOT}/tests/*.cpp" "${ROOT}/tests/*.h"
     "${ROOT}/bench/*.cpp" "${ROOT}/bench/*.h"
     "${ROOT}/fuzz/*.cpp" "${ROOT}/fuzz/*.h")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${output}\nFormat these files with: clang-format -i FILE")
endif()
