; Per-user installer of the Windows program folder (makensis /DVERSION=x.y.z /DAPPDIR=<folder> /DOUTFILE=<exe>).
; The folder lives in the user's own programs folder, so that the updater may replace it,
; and the entry in the list of installed programs is named by the application identifier,
; which the updater looks for to show the new version.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

; The longest PATH this script reads and writes whole (NSIS strings end at NSIS_MAX_STRLEN).
!define /math PATH_MAX ${NSIS_MAX_STRLEN} - 2

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef APPDIR
  !error "APPDIR (the program folder from windeployqt) is required"
!endif
!ifndef OUTFILE
  !define OUTFILE "pavu-${VERSION}-windows-amd64-setup.exe"
!endif

!define APPID "ai.verasi.pavu"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPID}"

Name "Pavu"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Pavu"

Page components
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The user's PATH (HKCU\Environment) without the program folder: $R0 the other entries,
; $R5 "1" when the folder was on it. The error flag when the value cannot be read whole
; (longer than NSIS strings hold): then it must not be written.
!macro PATH_WITHOUT_PROGRAM un
Function ${un}PathWithoutProgram
  StrCpy $R0 ""
  StrCpy $R5 ""
  ClearErrors
  ReadRegStr $R1 HKCU "Environment" "Path"
  IfErrors 0 measure
  ; No such value is an empty PATH; one that is there but could not be read is left alone.
  StrCpy $R2 0
  ClearErrors
  next_value:
    EnumRegValue $R3 HKCU "Environment" $R2
    StrCmp $R3 "" done
    StrCmp $R3 "Path" unreadable
    IntOp $R2 $R2 + 1
    Goto next_value
  measure:
  StrLen $R2 $R1
  IntCmp $R2 ${PATH_MAX} 0 0 unreadable
  StrCpy $R3 ""
  next_char:
    StrCpy $R4 $R1 1
    StrCpy $R1 $R1 "" 1
    StrCmp $R4 ";" entry_end
    StrCmp $R4 "" entry_end
    StrCpy $R3 "$R3$R4"
    Goto next_char
  entry_end:
    StrCmp $R3 "" entry_done
    StrCmp $R3 "$INSTDIR" ours
    StrCmp $R3 "$INSTDIR\" ours
    StrCmp $R0 "" 0 append
    StrCpy $R0 $R3
    Goto entry_done
  append:
    StrCpy $R0 "$R0;$R3"
    Goto entry_done
  ours:
    StrCpy $R5 "1"
  entry_done:
    StrCpy $R3 ""
    StrCmp $R4 "" done next_char
  unreadable:
    SetErrors
    Return
  done:
  ClearErrors
FunctionEnd
!macroend
!insertmacro PATH_WITHOUT_PROGRAM ""
!insertmacro PATH_WITHOUT_PROGRAM "un."

; Writes $R0 as the user's PATH (an empty one is removed) and tells running programs.
!macro WRITE_PATH
  StrCmp $R0 "" 0 +3
    DeleteRegValue HKCU "Environment" "Path"
    Goto +2
  WriteRegExpandStr HKCU "Environment" "Path" $R0
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Section "Pavu"
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${APPDIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Pavu.lnk" "$INSTDIR\pavu.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pavu"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Pavu"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pavu.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; pavu.com in the program folder answers `pavu` typed in a terminal once the folder is on PATH.
Section /o "在命令行中使用 pavu" PathSection
  Call PathWithoutProgram
  IfErrors too_long
  StrCmp $R5 "1" path_done
  StrCmp $R0 "" 0 +3
    StrCpy $R0 "$INSTDIR"
    Goto +2
  StrCpy $R0 "$R0;$INSTDIR"
  StrLen $R2 $R0
  IntCmp $R2 ${PATH_MAX} 0 0 too_long
  !insertmacro WRITE_PATH
  Goto path_done
  too_long:
    DetailPrint "PATH is too long to change here: add $INSTDIR to it by hand"
  path_done:
SectionEnd

; A silent install (/S) takes the PATH section when asked with /PATH.
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  IfErrors done
  !insertmacro SelectSection ${PathSection}
  done:
FunctionEnd

Section "Uninstall"
  ; The program folder is the installer's own (a fixed folder under the user's programs).
  RMDir /r "$INSTDIR"
  Delete "$SMPROGRAMS\Pavu.lnk"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${APPID}"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "${APPID}"
  Call un.PathWithoutProgram
  IfErrors path_done
  StrCmp $R5 "1" 0 path_done
  !insertmacro WRITE_PATH
  path_done:
  ; Last: its absence tells that the uninstaller is done.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
