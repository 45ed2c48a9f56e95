# The version resource that each Windows program carries, so that its
# Properties > Details name it: the release's version (the four numbers of
# the fixed part from its numbers, the texts as spelled), the product, the
# publisher and what the program is.
set(KORVAN_WINDOWS_PUBLISHER "Ostrel-midi")
# The release's numbers, four of them: 1.0a gives 1,0,0,0.
string(REPLACE "." ";" numbers "${KORVAN_NUMERIC_VERSION}")
list(APPEND numbers 0 0 0 0)
list(SUBLIST numbers 0 4 numbers)
string(JOIN "," KORVAN_RC_VERSION_COMMAS ${numbers})
set(KORVAN_WINDOWS_VERSION_QUAD "${numbers}")
string(REPLACE ";" "." KORVAN_WINDOWS_VERSION_QUAD "${KORVAN_WINDOWS_VERSION_QUAD}")

# korvan_windows_version(TARGET DESCRIPTION): TARGET.exe's version resource,
# with DESCRIPTION as its FileDescription.
function(korvan_windows_version target description)
  set(KORVAN_RC_NAME ${target})
  set(KORVAN_RC_FILE ${target}.exe)
  set(KORVAN_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_BINARY_DIR}/version/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

korvan_windows_version(korvan-editor "Korvan Text Editor")
korvan_windows_version(korvan-tool "Korvan Text Editor command-line tool")
