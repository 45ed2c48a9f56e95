; The Windows installer: the editor and korvan-tool in one folder with an
; uninstaller beside them, a Start-menu entry and an entry in the system's
; list of installed programs. It carries both builds and installs the 64-bit
; programs on 64-bit Windows, the 32-bit ones on 32-bit Windows; the installer
; itself is a 32-bit program, so that it starts on both. Per machine or per
; user, chosen on its first page (an administrator's default is per machine;
; a user who is no administrator installs per user without being asked);
; /AllUsers or /CurrentUser choose it on the command line, and /S installs
; and uninstalls silently.
;
; makensis -DVERSION=... -DPUBLISHER=... -DBINDIR64=... -DBINDIR32=... -DICON=... -DOUTFILE=... installer.nsi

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

; A 32-bit program on 64-bit Windows sees a registry of its own for 32-bit
; programs: the entries go where 64-bit Windows lists its programs.
!macro NativeRegistryView
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  !insertmacro NativeRegistryView
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro NativeRegistryView
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Install"
  ; A user's first per-user program makes the folder of such programs and the
  ; user's list of installed programs; the uninstaller takes back only what
  ; this made, and only when it is empty.
  ${GetParent} "$INSTDIR" $0
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0\*.*"
    StrCpy $1 1
  ${EndIf}
  ClearErrors
  EnumRegKey $2 SHCTX "${UNINSTLIST}" 0
  StrCpy $3 0
  ${If} ${Errors}
    StrCpy $3 1
  ${EndIf}

  ; The Start menu shows the entries of all users beside the user's own: when
  ; the other kind of install is there already, this one's entry (and its
  ; line in the installed programs) says which it is. A reinstall keeps the
  ; name it had.
  ReadRegStr $4 SHCTX "${UNINSTKEY}" "StartMenuEntry"
  ${If} $4 == ""
    StrCpy $4 "${APPNAME}"
    ${If} $MultiUser.InstallMode == "AllUsers"
      ReadRegStr $5 HKCU "${UNINSTKEY}" "InstallMode"
      ${If} $5 != ""
        StrCpy $4 "${APPNAME} (all users)"
      ${EndIf}
    ${Else}
      ReadRegStr $5 HKLM "${UNINSTKEY}" "InstallMode"
      ${If} $5 != ""
        StrCpy $4 "${APPNAME} (just for me)"
      ${EndIf}
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "${BINDIR64}\korvan-editor.exe"
    File "${BINDIR64}\korvan-tool.exe"
  ${Else}
    File "${BINDIR32}\korvan-editor.exe"
    File "${BINDIR32}\korvan-tool.exe"
  ${EndIf}
  File "${BINDIR64}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry starts the editor in the user's own folder, not in the
  ; program's, where a normal user may not write. The shell expands the
  ; variable for whoever starts it.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortcut "$SMPROGRAMS\$4.lnk" "$INSTDIR\korvan-editor.exe"

  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "$4"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\korvan-editor.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTKEY}" "StartMenuEntry" "$4"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "MadeProgramsFolder" $1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "MadeProgramList" $3
SectionEnd

Section "Uninstall"
  ReadRegDWORD $1 SHCTX "${UNINSTKEY}" "MadeProgramsFolder"
  ReadRegDWORD $3 SHCTX "${UNINSTKEY}" "MadeProgramList"
  ReadRegStr $4 SHCTX "${UNINSTKEY}" "StartMenuEntry"
  ${If} $4 == ""
    StrCpy $4 "${APPNAME}"
  ${EndIf}
  Delete "$SMPROGRAMS\$4.lnk"
  Delete "$INSTDIR\korvan-editor.exe"
  Delete "$INSTDIR\korvan-tool.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  ${If} $1 = 1
    ${GetParent} "$INSTDIR" $0
    RMDir "$0"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTKEY}"
  ${If} $3 = 1
    DeleteRegKey /ifempty SHCTX "${UNINSTLIST}"
  ${EndIf}
SectionEnd
