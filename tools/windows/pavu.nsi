; Per-user installer of the Windows program folder (makensis /DVERSION=x.y.z /DAPPDIR=<folder> /DOUTFILE=<exe>).
; The folder lives in the user's own programs folder, so that the updater may replace it,
; and the entry in the list of installed programs is named by the application identifier,
; which the updater looks for to show the new version.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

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

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Pavu"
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

Section "Uninstall"
  ; The program folder is the installer's own (a fixed folder under the user's programs).
  RMDir /r "$INSTDIR"
  Delete "$SMPROGRAMS\Pavu.lnk"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${APPID}"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "${APPID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
