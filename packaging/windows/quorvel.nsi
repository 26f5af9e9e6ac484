; Quorvel's installer for 64-bit Windows: per machine, into Program Files, with Start-menu entries
; for the program and the demo, and an uninstaller that removes exactly what was installed.
; tools/build-windows makes it with makensis, defining VERSION, OUTFILE, ICON, and FILES and
; UNINSTALL_FILES: the lists of what to install from its folder and what to remove again.
Unicode true
!include LogicLib.nsh
; Windows 10 and 11 on x86-64; the installer itself is a 64-bit program, so that it sees the
; 64-bit Program Files and registry.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"

Name "Quorvel ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Quorvel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quorvel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Quorvel ${VERSION} setup"
VIAddVersionKey "CompanyName" "Quorvel developers"
VIAddVersionKey "LegalCopyright" "Quorvel developers, MIT licence"
VIAddVersionKey "Comments" "Released ${RELEASE_DATE}"

; The named mutex that a running quorvel.exe or quorvel-demo.exe holds (core/running_mark_windows.cpp),
; in the global namespace so that it is seen from every user's session.
!define RUNNING_MUTEX "Global\Quorvel-running"
; The exit code of a silent install or uninstall that found Quorvel running, and wrote nothing.
!define EXIT_RUNNING 3

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Whether Quorvel runs, in any session: 1 or 0 on the stack. A mutex of another user's session
; exists but cannot be opened (access denied): that counts too.
!macro QUORVEL_RUNNING
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
        Push 1
    ${ElseIf} $1 = 5
        Push 1
    ${Else}
        Push 0
    ${EndIf}
!macroend

; Stops here, before anything is written or removed, while Quorvel runs: files in use cannot be
; replaced, and an uninstall would stop half-way. The user closes it and retries; a silent run
; ends with EXIT_RUNNING and says why on its caller's console or standard error.
!macro REFUSE_WHILE_RUNNING WHAT
    retry:
    !insertmacro QUORVEL_RUNNING
    Pop $2
    ${If} $2 = 1
        ${If} ${Silent}
            System::Call 'kernel32::AttachConsole(i -1)'
            System::Call 'kernel32::GetStdHandle(i -12) p .r3'
            ${If} $3 P<> 0
            ${AndIf} $3 P<> -1
                FileWrite $3 "Quorvel is running: close it, then ${WHAT} again.$\r$\n"
            ${EndIf}
            SetErrorLevel ${EXIT_RUNNING}
            Quit
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Quorvel is running. Close its window (or press Ctrl+C in its console), then choose Retry." \
            IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Quit
    ${EndIf}
!macroend

Function .onInit
    !insertmacro REFUSE_WHILE_RUNNING "install"
FunctionEnd

Function un.onInit
    !insertmacro REFUSE_WHILE_RUNNING "uninstall"
FunctionEnd

Section
    SetShellVarContext all
    ; An earlier version is removed by its own uninstaller first, so that none of its files that
    ; this one no longer has stays behind. _? runs it in place, and waits for it.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} $1 <> 0
            Abort "Quorvel's earlier version could not be removed (exit code $1)."
        ${EndIf}
        ; In place, it cannot remove itself.
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The program is a console program: started from here it opens in a console window, which
    ; shows its status lines and takes Ctrl+C. It starts in its own folder, as from Explorer.
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\Quorvel.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0
    CreateShortCut "$SMPROGRAMS\Quorvel demo.lnk" "$INSTDIR\quorvel-demo.exe" "" \
        "$INSTDIR\quorvel-demo.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvel developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Quorvel.lnk"
    Delete "$SMPROGRAMS\Quorvel demo.lnk"
    ; Only what the installer put there: a folder that holds anything else is left in place.
    !include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
