; The Windows installer: the game for the player who runs it, in their own programs folder, with
; no administrator. makensis gets, with -D: VERSION (x.y.z), VERSION4 (x.y.z.0), FILES (the
; folder of the zip: brakka.exe, the data files, README.txt), ICON, OUTFILE, PUBLISHER and
; COPYRIGHT.
; A 64-bit installer for the 64-bit game.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "Brakka Vornathrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BrakkaVornathrix"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; Installed again or over an older version: into the folder the player chose then.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
; The files keep the dates they have in the zip, which are fixed.
SetDateSave on

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${NAME} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

; The files the installer lays down and the uninstaller takes away; vorn.dat is the player's.
!macro GAME_FILES DO
    !insertmacro ${DO} "brakka.exe"
    !insertmacro ${DO} "vorn01.png"
    !insertmacro ${DO} "vorn02.png"
    !insertmacro ${DO} "vorn11.wav"
    !insertmacro ${DO} "vorn12.wav"
    !insertmacro ${DO} "vorn13.wav"
    !insertmacro ${DO} "vorn14.wav"
    !insertmacro ${DO} "README.txt"
!macroend
!macro PUT_FILE NAME
    File "${FILES}\${NAME}"
!macroend
!macro REMOVE_FILE NAME
    Delete "$INSTDIR\${NAME}"
!macroend

Section "${NAME}" SecGame
    SectionIn RO
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !insertmacro GAME_FILES PUT_FILE
    ; The high score: the shipped empty one only where the player has none yet.
    SetOverwrite off
    File "${FILES}\vorn.dat"
    SetOverwrite on
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The game reads and writes its files in its current folder: the shortcut starts it there.
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\brakka.exe" "" "$INSTDIR\brakka.exe" 0

    ; A replay opened from Explorer is watched in the game's own folder, where its data is.
    WriteRegStr HKCU "Software\Classes\.rep" "" "BrakkaVornathrix.Replay"
    WriteRegStr HKCU "Software\Classes\BrakkaVornathrix.Replay" "" "${NAME} replay"
    WriteRegStr HKCU "Software\Classes\BrakkaVornathrix.Replay\DefaultIcon" "" "$INSTDIR\brakka.exe,0"
    WriteRegStr HKCU "Software\Classes\BrakkaVornathrix.Replay\shell\open\command" "" \
        '"$SYSDIR\cmd.exe" /c start "" /d "$INSTDIR" "$INSTDIR\brakka.exe" "%1"'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brakka.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, rounded up, as the list of installed apps reads it.
    ${GetSize} "$INSTDIR" "/S=0B" $0 $1 $2
    IntOp $0 $0 + 1023
    IntOp $0 $0 / 1024
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Ticked unless the player unticks it, and in a silent install too.
Section "Desktop shortcut" SecDesktop
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    CreateShortCut "$DESKTOP\${NAME}.lnk" "$INSTDIR\brakka.exe" "" "$INSTDIR\brakka.exe" 0
SectionEnd

Section "un.${NAME}" UnSecGame
    SectionIn RO
    SetShellVarContext current
    !insertmacro GAME_FILES REMOVE_FILE
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$DESKTOP\${NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The replay type is ours to remove; .rep only while it still names it.
    DeleteRegKey HKCU "Software\Classes\BrakkaVornathrix.Replay"
    ReadRegStr $0 HKCU "Software\Classes\.rep" ""
    StrCmp $0 "BrakkaVornathrix.Replay" 0 +2
    DeleteRegKey HKCU "Software\Classes\.rep"
SectionEnd

; Left unticked, and so in a silent uninstall: the high score stays for a later install.
Section /o "un.Remove the high score (vorn.dat) and its kept round (vorn.rep)" UnSecHighScore
    Delete "$INSTDIR\vorn.dat"
    Delete "$INSTDIR\vorn.rep"
SectionEnd

; Last: the folder goes only when nothing of the player's is left in it.
Section "-un.Folder"
    RMDir "$INSTDIR"
SectionEnd
