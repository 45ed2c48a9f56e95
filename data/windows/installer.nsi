; The Windows installer: the editor and korvan-tool in one folder with an
; uninstaller beside them, a Start-menu entry and an entry in the system's
; list of installed programs. It carries both builds and installs the 64-bit
; programs on 64-bit Windows, the 32-bit ones on 32-bit Windows; the installer
; itself is a 32-bit program, so that it starts on both. Per machine or per
; user, chosen on its first page (an administrator's default is per machine;
; a user who is no administrator installs per user without being asked);
; /AllUsers or /CurrentUser choose it on the command line, and /S installs
; and uninstalls silently. It refuses a Windows older than 7 SP1, and neither
; it nor the uninstaller changes anything while the programs run from the
; folder: it asks to close them (Retry), or stops (Cancel; /S: exit status 2).
;
; makensis -DVERSION=... -DVERSIONQUAD=... -DPUBLISHER=... -DBINDIR64=... -DBINDIR32=...
;          -DICON=... -DOUTFILE=... -DSETUPNAME=... installer.nsi

Unicode true
Target x86-unicode

!define APPNAME "Korvan Text Editor"
!define UNINSTLIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTKEY "${UNINSTLIST}\KorvanTextEditor"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
; $PROGRAMFILES64 is the 64-bit programs' folder on 64-bit Windows and the
; one program folder on 32-bit Windows.
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPNAME}"
; The uninstaller finds the mode and folder it was installed with here.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTKEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include x64.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinVer.nsh

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
ShowInstDetails show
ShowUninstDetails show

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; What the installer (and the uninstaller it writes) says it is.
VIProductVersion "${VERSIONQUAD}"
VIFileVersion "${VERSIONQUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APPNAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "${SETUPNAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"

Var MadeFolder
Var MadeList
Var Entry

; A 32-bit program on 64-bit Windows sees a registry of its own for 32-bit
; programs: the entries go where 64-bit Windows lists its programs.
!macro NativeRegistryView
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; Windows does not let a running program's file be opened for writing: a
; program of the folder that cannot be is running. Asks to close it until none
; is (Retry), or stops before anything was changed (Cancel, and /S): the exit
; status is then 2.
!macro CloseRunningPrograms un
Function ${un}CloseRunningPrograms
  retry:
  StrCpy $R0 ""
  ${If} ${FileExists} "$INSTDIR\korvan-editor.exe"
    ClearErrors
    FileOpen $R1 "$INSTDIR\korvan-editor.exe" a
    ${If} ${Errors}
      StrCpy $R0 "${APPNAME}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\korvan-tool.exe"
    ClearErrors
    FileOpen $R1 "$INSTDIR\korvan-tool.exe" a
    ${If} ${Errors}
      ${If} $R0 == ""
        StrCpy $R0 "korvan-tool.exe"
      ${Else}
        StrCpy $R0 "$R0 and korvan-tool.exe"
      ${EndIf}
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
  ${If} $R0 != ""
    DetailPrint "$R0 is running from $INSTDIR."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R0 is running from $INSTDIR. Close it, then choose Retry.$\r$\n$\r$\nCancel stops here and changes nothing." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    ; Silent, there is no page to show the state on: end here, with status 2.
    IfSilent 0 +2
      Quit
    Abort "$R0 is running: nothing was changed."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CloseRunningPrograms ""
!insertmacro CloseRunningPrograms "un."

Section "-Prepare"
  ; An update replaces the programs: none of them may be running.
  Call CloseRunningPrograms

  ; A user's first per-user program makes the folder of such programs and the
  ; user's list of installed programs; the uninstaller takes back only what
  ; this made, and only when it is empty.
  ${GetParent} "$INSTDIR" $0
  StrCpy $MadeFolder 0
  ${IfNot} ${FileExists} "$0\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ClearErrors
  EnumRegKey $2 SHCTX "${UNINSTLIST}" 0
  StrCpy $MadeList 0
  ${If} ${Errors}
    StrCpy $MadeList 1
  ${EndIf}

  ; The Start menu shows the entries of all users beside the user's own: when
  ; the other kind of install is there already, this one's entry (and its
  ; line in the installed programs) says which it is. A reinstall keeps the
  ; name it had.
  ReadRegStr $Entry SHCTX "${UNINSTKEY}" "StartMenuEntry"
  ${If} $Entry == ""
    StrCpy $Entry "${APPNAME}"
    ${If} $MultiUser.InstallMode == "AllUsers"
      ReadRegStr $5 HKCU "${UNINSTKEY}" "InstallMode"
      ${If} $5 != ""
        StrCpy $Entry "${APPNAME} (all users)"
      ${EndIf}
    ${Else}
      ReadRegStr $5 HKLM "${UNINSTKEY}" "InstallMode"
      ${If} $5 != ""
        StrCpy $Entry "${APPNAME} (just for me)"
      ${EndIf}
    ${EndIf}
  ${EndIf}
SectionEnd

; The programs of one processor each; .onInit leaves the one that fits the
; machine selected, so that "Space required" and the size in the list of
; installed programs count only the programs that are installed.
Section "-x64" SecX64
  SetOutPath "$INSTDIR"
  File "${BINDIR64}\korvan-editor.exe"
  File "${BINDIR64}\korvan-tool.exe"
SectionEnd

Section "-x86" SecX86
  SetOutPath "$INSTDIR"
  File "${BINDIR32}\korvan-editor.exe"
  File "${BINDIR32}\korvan-tool.exe"
SectionEnd

Section "-Install" SecCommon
  SetOutPath "$INSTDIR"
  File "${BINDIR64}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry starts the editor in the user's own folder, not in the
  ; program's, where a normal user may not write. The shell expands the
  ; variable for whoever starts it.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortcut "$SMPROGRAMS\$Entry.lnk" "$INSTDIR\korvan-editor.exe"

  ; The size of what was installed, in KiB, as the sections count it.
  SectionGetSize ${SecCommon} $0
  ${If} ${RunningX64}
    SectionGetSize ${SecX64} $1
  ${Else}
    SectionGetSize ${SecX86} $1
  ${EndIf}
  IntOp $0 $0 + $1

  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "$Entry"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\korvan-editor.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTKEY}" "StartMenuEntry" "$Entry"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  ; Run in place (_?=, which takes the rest of the line), the silent
  ; uninstaller's exit status is its own: 0 once it removed everything, 2
  ; when it changed nothing because a program was running. Run otherwise, it
  ; starts a copy of itself and ends at once, with 0.
  WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S _?=$INSTDIR'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "MadeProgramsFolder" $MadeFolder
  WriteRegDWORD SHCTX "${UNINSTKEY}" "MadeProgramList" $MadeList
SectionEnd

Function .onInit
  ; Windows 7 SP1 is the oldest Windows the programs run on.
  StrCpy $0 0
  ${If} ${AtLeastWin7}
    StrCpy $0 1
    ${If} ${IsWin7}
    ${AndIfNot} ${AtLeastServicePack} 1
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "${APPNAME} needs Windows 7 with Service Pack 1 or a later Windows." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  !insertmacro NativeRegistryView
  !insertmacro MULTIUSER_INIT
  ${If} ${RunningX64}
    !insertmacro UnselectSection ${SecX86}
  ${Else}
    !insertmacro UnselectSection ${SecX64}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro NativeRegistryView
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Uninstall"
  ; Nothing goes while a program of the folder runs.
  Call un.CloseRunningPrograms
  ReadRegDWORD $1 SHCTX "${UNINSTKEY}" "MadeProgramsFolder"
  ReadRegDWORD $3 SHCTX "${UNINSTKEY}" "MadeProgramList"
  ReadRegStr $4 SHCTX "${UNINSTKEY}" "StartMenuEntry"
  ${If} $4 == ""
    StrCpy $4 "${APPNAME}"
  ${EndIf}
  ; The programs first: should one have been started since, it stays, and so
  ; do the entries that uninstall it.
  Delete "$INSTDIR\korvan-editor.exe"
  Delete "$INSTDIR\korvan-tool.exe"
  ${If} ${FileExists} "$INSTDIR\korvan-editor.exe"
  ${OrIf} ${FileExists} "$INSTDIR\korvan-tool.exe"
    MessageBox MB_OK|MB_ICONSTOP "The programs in $INSTDIR could not all be removed: close them, then uninstall again." /SD IDOK
    SetErrorLevel 2
    IfSilent 0 +2
      Quit
    Abort "The programs in $INSTDIR could not all be removed."
  ${EndIf}
  Delete "$SMPROGRAMS\$4.lnk"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  ${GetParent} "$INSTDIR" $0
  ${If} $1 = 1
    RMDir "$0"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; Run in place (the silent command), the uninstaller cannot remove its
    ; own file while it runs: a hidden command processor removes it, and then
    ; the folders (only when empty), once it has ended: three tries, a second
    ; apart.
    StrCpy $2 'ping -n 2 127.0.0.1 >nul & del /f /q "$INSTDIR\uninstall.exe" 2>nul'
    StrCpy $2 '$2 & $2 & $2 & rmdir "$INSTDIR" 2>nul'
    ${If} $1 = 1
      StrCpy $2 '$2 & rmdir "$0" 2>nul'
    ${EndIf}
    ReadEnvStr $5 COMSPEC
    SetOutPath "$TEMP"
    ExecShell "open" "$5" '/c $2' SW_HIDE
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTKEY}"
  ${If} $3 = 1
    DeleteRegKey /ifempty SHCTX "${UNINSTLIST}"
  ${EndIf}

  ; What the programs left for the user who uninstalls, once no install of
  ; either kind is left to use it: the remembered port, and the folder of
  ; the copies kept while a file is saved in place. Copies that are still
  ; there are those of saves that did not finish: they go only when the user
  ; says so (never with /S).
  ReadRegStr $5 HKCU "${UNINSTKEY}" "InstallMode"
  ReadRegStr $6 HKLM "${UNINSTKEY}" "InstallMode"
  ${If} $5 == ""
  ${AndIf} $6 == ""
    DeleteRegKey HKCU "Software\${PUBLISHER}\${APPNAME}"
    DeleteRegKey /ifempty HKCU "Software\${PUBLISHER}"
    ReadEnvStr $7 LOCALAPPDATA
    ${If} $7 != ""
      StrCpy $8 "$7\korvan\kept-copies"
      StrCpy $9 ""
      FindFirst $0 $2 "$8\*"
      ${DoWhile} $2 != ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
          StrCpy $9 "$2"
          ${Break}
        ${EndIf}
        FindNext $0 $2
      ${Loop}
      FindClose $0
      ${If} $9 != ""
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$8 holds copies of line files whose saving did not finish.$\r$\n$\r$\nRemove them too?" /SD IDNO IDNO keep
        RMDir /r "$8"
        keep:
      ${EndIf}
      RMDir "$8"
      RMDir "$7\korvan"
    ${EndIf}
  ${EndIf}
SectionEnd
