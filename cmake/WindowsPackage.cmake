# The Windows edition's packages, made by the build beside the programs:
# - korvan-editor-<release>-portable-<x64|x86>.zip, by each build: its two
#   programs and README.txt in a folder of their own;
# - korvan-editor-<release>-setup.exe (an NSIS installer), by the 64-bit build
#   when it is given the 32-bit build's folder (KORVAN_WINDOWS_X86_BUILD): it
#   carries both builds and installs the one that fits the machine.
# The packages hold the programs stripped; their debug information stays in
# symbols/ of the build (korvan-editor.exe.debug, korvan-tool.exe.debug, which
# the stripped programs name in their .gnu_debuglink) for crash reports.
# makensis and zip come from Debian (scripts/build-windows.sh installs them).
find_program(KORVAN_MAKENSIS makensis REQUIRED)
find_program(KORVAN_ZIP zip REQUIRED)
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "The toolchain names no objcopy (cmake/mingw-w64*.cmake set CMAKE_OBJCOPY)")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KORVAN_WINDOWS_ARCH x64)
else()
  set(KORVAN_WINDOWS_ARCH x86)
endif()

# The files as the zip holds them: in a folder of their own.
set(folder korvan-editor-${KORVAN_VERSION})
set(stage ${CMAKE_BINARY_DIR}/package/${folder})
set(symbols ${CMAKE_BINARY_DIR}/symbols)
set(KORVAN_WINDOWS_PORTABLE
    ${CMAKE_BINARY_DIR}/korvan-editor-${KORVAN_VERSION}-portable-${KORVAN_WINDOWS_ARCH}.zip)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/README.txt.in ${stage}/README.txt
               NEWLINE_STYLE CRLF @ONLY)

# Each program: its debug information into symbols/, the program without it
# (and without its symbol table) into the stage, with a link to the former.
set(staged)
foreach(program korvan-editor korvan-tool)
  set(debug ${symbols}/${program}.exe.debug)
  add_custom_command(
    OUTPUT ${stage}/${program}.exe ${debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${symbols}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${program}>
            ${stage}/${program}.exe
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe for the packages"
    VERBATIM)
  list(APPEND staged ${stage}/${program}.exe)
endforeach()

add_custom_command(
  OUTPUT ${KORVAN_WINDOWS_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KORVAN_WINDOWS_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package ${KORVAN_ZIP} -q -X -r ${KORVAN_WINDOWS_PORTABLE}
          ${folder}
  DEPENDS ${staged} ${stage}/README.txt
  COMMENT "Making the ${KORVAN_WINDOWS_ARCH} portable zip"
  VERBATIM)
set(packages ${KORVAN_WINDOWS_PORTABLE})

set(KORVAN_WINDOWS_X86_BUILD "" CACHE PATH
    "The 32-bit Windows build's folder, whose programs the installer carries beside these")
set(KORVAN_WINDOWS_SETUP "")
if(KORVAN_WINDOWS_ARCH STREQUAL "x64" AND KORVAN_WINDOWS_X86_BUILD)
  set(KORVAN_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/korvan-editor-${KORVAN_VERSION}-setup.exe)
  set(KORVAN_WINDOWS_PORTABLE_X86
      ${KORVAN_WINDOWS_X86_BUILD}/korvan-editor-${KORVAN_VERSION}-portable-x86.zip)
  set(stage32 ${KORVAN_WINDOWS_X86_BUILD}/package/${folder})
  set(installer ${CMAKE_SOURCE_DIR}/data/windows/installer.nsi)
  add_custom_command(
    OUTPUT ${KORVAN_WINDOWS_SETUP}
    COMMAND ${KORVAN_MAKENSIS} -V2 -DVERSION=${KORVAN_VERSION} -DVERSIONQUAD=${KORVAN_WINDOWS_VERSION_QUAD}
            -DPUBLISHER=${KORVAN_WINDOWS_PUBLISHER} -DSETUPNAME=korvan-editor-${KORVAN_VERSION}-setup.exe
            -DBINDIR64=${stage} -DBINDIR32=${stage32} -DICON=${KORVAN_WINDOWS_ICON}
            -DOUTFILE=${KORVAN_WINDOWS_SETUP} ${installer}
    DEPENDS ${staged} ${stage}/README.txt ${stage32}/korvan-editor.exe ${stage32}/korvan-tool.exe
            ${installer} ${KORVAN_WINDOWS_ICON}
    COMMENT "Making the Windows installer (x64 and x86)"
    VERBATIM)
  list(APPEND packages ${KORVAN_WINDOWS_SETUP})
elseif(KORVAN_WINDOWS_ARCH STREQUAL "x64")
  message(STATUS "No installer: it needs the 32-bit build too (KORVAN_WINDOWS_X86_BUILD)")
endif()
add_custom_target(windows-packages ALL DEPENDS ${packages})
