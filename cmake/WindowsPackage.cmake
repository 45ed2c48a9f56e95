# The Windows edition's two packages, made by the build beside the programs:
# korvan-editor-<release>-setup.exe (an NSIS installer) and
# korvan-editor-<release>-portable.zip. makensis and zip come from Debian
# (scripts/build-windows.sh installs them).
find_program(KORVAN_MAKENSIS makensis REQUIRED)
find_program(KORVAN_ZIP zip REQUIRED)

# The files as the zip holds them: in a folder of their own.
set(folder korvan-editor-${KORVAN_VERSION})
set(stage ${CMAKE_BINARY_DIR}/package/${folder})
set(KORVAN_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/korvan-editor-${KORVAN_VERSION}-setup.exe)
set(KORVAN_WINDOWS_PORTABLE ${CMAKE_BINARY_DIR}/korvan-editor-${KORVAN_VERSION}-portable.zip)
set(installer ${CMAKE_SOURCE_DIR}/data/windows/installer.nsi)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/README.txt.in ${stage}/README.txt
               NEWLINE_STYLE CRLF @ONLY)

add_custom_command(
  OUTPUT ${KORVAN_WINDOWS_SETUP} ${KORVAN_WINDOWS_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvan-editor> $<TARGET_FILE:korvan-tool> ${stage}
  COMMAND ${KORVAN_MAKENSIS} -V2 -DVERSION=${KORVAN_VERSION} -DBINDIR=${stage}
          -DICON=${KORVAN_WINDOWS_ICON} -DOUTFILE=${KORVAN_WINDOWS_SETUP} ${installer}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KORVAN_WINDOWS_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package ${KORVAN_ZIP} -q -X -r ${KORVAN_WINDOWS_PORTABLE}
          ${folder}
  DEPENDS korvan-editor korvan-tool ${installer} ${stage}/README.txt ${KORVAN_WINDOWS_ICON}
  COMMENT "Making the Windows installer and portable zip"
  VERBATIM)
add_custom_target(windows-packages ALL DEPENDS ${KORVAN_WINDOWS_SETUP} ${KORVAN_WINDOWS_PORTABLE})
