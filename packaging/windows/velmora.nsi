; Velmora's Windows setup (NSIS 3, 64-bit): the programs into the programs
; folder for all users, Start-menu entries for Velmora and its help, an
; uninstaller, and a page that records the database folder through
; DataLocator. scripts/windows/setup.sh makes it:
;   makensis -DVERSION=… -DSTAGE=<folder of the programs> -DOUTFILE=… velmora.nsi
; Silent: Velmora-Setup-….exe /S [/DATENORDNER=\\server\Velmora\] [/D=C:\Programme\Velmora]

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!ifndef VERSION
  !error "VERSION fehlt (-DVERSION=…)"
!endif
!ifndef STAGE
  !error "STAGE fehlt (-DSTAGE=Ordner der Programme)"
!endif
!ifndef OUTFILE
  !define OUTFILE "Velmora-Setup-${VERSION}.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!define VELMORA_KEY "Software\Quillfen\Velmora"

Name "Velmora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmora"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Velmora ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "Velmora"
VIAddVersionKey /LANG=1031 "CompanyName" "Quillfen"
VIAddVersionKey /LANG=1031 "FileDescription" "Velmora Setup"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Quillfen"

Var DataFolder

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY

; The database folder: the folder (often on the file server) that holds
; VelmoraData.mdb or VelmoraServer.conf. Left as it is when already recorded.
!define MUI_PAGE_HEADER_TEXT "Datenbankordner"
!define MUI_PAGE_HEADER_SUBTEXT "Wo liegt die gemeinsame Velmora-Datenbank?"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Wählen Sie den Ordner, der die Datenbank VelmoraData.mdb (oder die Verbindungsdatei VelmoraServer.conf) enthält, etwa \\server\Velmora. Er wird für alle Benutzer dieses Computers eingetragen. Ohne Datenbank in diesem Ordner fragt Velmora beim ersten Start danach."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Datenbankordner"
!define MUI_DIRECTORYPAGE_VARIABLE $DataFolder
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Velmora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Velmora starten"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

Function .onInit
  SetShellVarContext all
  SetRegView 64
  ; The folder recorded before, or the one /DATENORDNER= names.
  ReadRegStr $DataFolder HKLM "${VELMORA_KEY}" "DataLocator"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/DATENORDNER=" $R1
  ${IfNot} ${Errors}
    StrCpy $DataFolder $R1
  ${EndIf}
FunctionEnd

Section "Velmora" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}.install.nsh"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"

  CreateDirectory "$SMPROGRAMS\Velmora"
  CreateShortcut "$SMPROGRAMS\Velmora\Velmora.lnk" "$INSTDIR\Velmora.exe" "" "$INSTDIR\Velmora.exe" 0
  CreateShortcut "$SMPROGRAMS\Velmora\Velmora-Hilfe.lnk" "$INSTDIR\help\index.html"
  CreateShortcut "$SMPROGRAMS\Velmora\Velmora deinstallieren.lnk" "$INSTDIR\Deinstallieren.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quillfen"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Velmora.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The database folder is recorded by DataLocator, as Velmora's own
  ; "Datenbankpfad festlegen" does; the setup already has the rights.
  ${If} $DataFolder != ""
    DetailPrint "Datenbankordner: $DataFolder"
    ; A closing backslash is doubled: before the closing quote it would
    ; otherwise escape the quote.
    StrCpy $1 $DataFolder "" -1
    StrCpy $2 $DataFolder
    ${If} $1 == "\"
      StrCpy $2 "$DataFolder\"
    ${EndIf}
    ExecWait '"$INSTDIR\DataLocator.exe" "${VELMORA_KEY}" "$2"' $0
    ${If} $0 != 0
      MessageBox MB_ICONEXCLAMATION|MB_OK "Der Datenbankordner konnte nicht eingetragen werden (DataLocator endete mit $0). Velmora fragt beim ersten Start danach." /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd

; Only the program's own files go; the database folder and its record stay
; (a new installation finds them again).
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  !include "${STAGE}.uninstall.nsh"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Velmora\Velmora.lnk"
  Delete "$SMPROGRAMS\Velmora\Velmora-Hilfe.lnk"
  Delete "$SMPROGRAMS\Velmora\Velmora deinstallieren.lnk"
  RMDir "$SMPROGRAMS\Velmora"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
