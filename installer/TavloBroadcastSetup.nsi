; TavloBroadcastSetup.exe: installs the broadcast client, the overlay blocker,
; the hook library, the recording profiles and both builds of the virtual
; video device, and writes an uninstaller that takes all of it away again.
;
; Built by the installer target of the 64-bit build tree (installer/CMakeLists.txt),
; which passes:
;   VERSION     product version, four parts (the version resources' version)
;   X64_DIR     the x86_64 build tree
;   X86_DIR     the i686 build tree
;   SOURCE_DIR  the source tree (icon, recording profiles)
;   OUTFILE     the installer to write
;
; On 64-bit Windows the 64-bit programs go into the 64-bit program folder, the
; x86_64 device into the 64-bit system folder and the i686 device into the
; 32-bit one, each registered by the regsvr32 of its own architecture, so that
; 64-bit and 32-bit webcam programs both list the device. On 32-bit Windows the
; i686 programs and device are installed. Settings under HKEY_CURRENT_USER are
; the user's and stay when the product is uninstalled.

Unicode true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

!macro Require NAME
  !ifndef ${NAME}
    !error "makensis needs -D${NAME}=..."
  !endif
!macroend
!insertmacro Require VERSION
!insertmacro Require X64_DIR
!insertmacro Require X86_DIR
!insertmacro Require SOURCE_DIR
!insertmacro Require OUTFILE

!define PRODUCT "Tavlo Broadcast"
!define PUBLISHER "Tavlo"
!define DEVICE "TavloVirtualVideoDevice.ax"
!define CLIENT "TavloBroadcastClient.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define INSTALL_KEY "Software\Tavlo\${PRODUCT} Setup"
!define LOG "TavloBroadcast.log"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${SOURCE_DIR}/client/res/app.ico"
!define MUI_UNICON "${SOURCE_DIR}/client/res/app.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${CLIENT}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The program files of one architecture into $INSTDIR.
!macro InstallPrograms TREE
  SetOutPath "$INSTDIR"
  File "${TREE}/client/${CLIENT}"
  File "${TREE}/overlayblocker/TavloOverlayBlocker.exe"
  File "${TREE}/hook/TavloHook.dll"
!macroend

; Copies one device build into a system folder and registers it with that
; folder's regsvr32; a failed registration aborts the installation.
!macro InstallDevice TREE SYSTEM
  SetOutPath "${SYSTEM}"
  File "${TREE}/device/${DEVICE}"
  DetailPrint "Registering ${SYSTEM}\${DEVICE}"
  ClearErrors
  ExecWait '"${SYSTEM}\regsvr32.exe" /s "${SYSTEM}\${DEVICE}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} could not register ${SYSTEM}\${DEVICE} (regsvr32 ended with $0)." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
!macroend

!macro RemoveDevice SYSTEM
  ${If} ${FileExists} "${SYSTEM}\${DEVICE}"
    DetailPrint "Unregistering ${SYSTEM}\${DEVICE}"
    ExecWait '"${SYSTEM}\regsvr32.exe" /s /u "${SYSTEM}\${DEVICE}"'
    Delete /REBOOTOK "${SYSTEM}\${DEVICE}"
  ${EndIf}
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; Without /D= on the command line: a previous installation's folder, for an
  ; update in place, or the program folder of the system's architecture.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${INSTALL_KEY}" "InstallDir"
  ${EndIf}
  ${If} $INSTDIR == ""
  ${AndIf} ${RunningX64}
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${ElseIf} $INSTDIR == ""
    StrCpy $INSTDIR "$PROGRAMFILES32\${PRODUCT}"
  ${EndIf}
FunctionEnd

; The updater starts the installer and then ends the client: give the client
; a few seconds to close its main window before its files are replaced.
Function WaitForClientToEnd
  StrCpy $1 0
  ${Do}
    FindWindow $0 "#32770" "${PRODUCT}"
    ${If} $0 == 0
    ${OrIf} $1 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  Call WaitForClientToEnd
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro InstallPrograms "${X64_DIR}"
    !insertmacro InstallDevice "${X64_DIR}" "$WINDIR\System32"
    ${EnableX64FSRedirection}
    !insertmacro InstallDevice "${X86_DIR}" "$WINDIR\SysWOW64"
  ${Else}
    !insertmacro InstallPrograms "${X86_DIR}"
    !insertmacro InstallDevice "${X86_DIR}" "$WINDIR\System32"
  ${EndIf}

  ; The client looks for its recording profiles in "profiles" next to itself.
  !if /FileExists "${SOURCE_DIR}/client/profiles/*.prx"
    SetOutPath "$INSTDIR\profiles"
    File "${SOURCE_DIR}/client/profiles/*.prx"
  !endif

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${CLIENT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${INSTALL_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${INSTALL_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${CLIENT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro RemoveDevice "$WINDIR\System32"
    ${EnableX64FSRedirection}
    !insertmacro RemoveDevice "$WINDIR\SysWOW64"
  ${Else}
    !insertmacro RemoveDevice "$WINDIR\System32"
  ${EndIf}

  Delete "$INSTDIR\${CLIENT}"
  Delete "$INSTDIR\TavloOverlayBlocker.exe"
  Delete "$INSTDIR\TavloHook.dll"
  ; The device writes its log into the working folder of the program that
  ; opened it: the client's is the installation folder.
  Delete "$INSTDIR\${LOG}"
  RMDir /r "$INSTDIR\profiles"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${INSTALL_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Tavlo"
SectionEnd
