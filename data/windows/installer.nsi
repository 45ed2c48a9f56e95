; The Windows installer: the editor and korvan-tool in one folder with an
; uninstaller beside them, a Start-menu entry and an entry in the system's
; list of installed programs. Per-machine for an administrator (the default
; then) or per-user (/CurrentUser, or when the user is no administrator);
; /S installs and uninstalls silently.
;
; makensis -DVERSION=... -DBINDIR=... -DICON=... -DOUTFILE=... installer.nsi

Unicode true
Target amd64-unicode

!define APPNAME "Korvan Text Editor"
!define UNINSTLIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTKEY "${UNINSTLIST}\KorvanTextEditor"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPNAME}"
; The uninstaller finds the mode and folder it was installed with here.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTKEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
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

  SetOutPath "$INSTDIR"
  File "${BINDIR}\korvan-editor.exe"
  File "${BINDIR}\korvan-tool.exe"
  File "${BINDIR}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\korvan-editor.exe"

  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\korvan-editor.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallMode" "$MultiUser.InstallMode"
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
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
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
