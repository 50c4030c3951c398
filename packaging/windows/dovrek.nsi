; Dovrek's Windows installer: a per-user install under %LOCALAPPDATA%\Programs\Dovrek that needs
; no administrator rights. makensis gets VERSION (x.y.z), SOURCE_DIR (the runnable folder),
; OUTFILE and WELCOME_BITMAP (164 x 314) from scripts/build-windows, and SIGN (a script that
; signs the file it is given in place) when the build is signed: the uninstaller and the
; installer are then signed as makensis writes them.
;
; Arguments, as the client's self-update and install manager pass them:
;   /SILENT      no pages, no questions
;   /NORESTART   accepted; nothing here ever needs a restart
;   /DIR=<path>  install there instead of the default folder
; Without /SILENT the installer shows its pages: welcome (name, version, publisher), the parts
; (a desktop shortcut, off unless chosen), the folder, progress, finish. An update installs over
; the installed version, in its folder and under the same Uninstall entry; the user's data
; (database, settings, the secure store's entries) stays. The uninstaller keeps that data unless
; the box on its first page is ticked; /SILENT keeps it.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
CRCCheck on

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WordFunc.nsh
!include nsDialogs.nsh

!define APP_NAME "Dovrek"
!define PUBLISHER "Dovrek"
!define EXE "dovrek.exe"
; Windows ties notifications to the Start-menu shortcut through this id.
!define APP_USER_MODEL_ID "Dovrek.Dovrek"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrek"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; How long a running client may take to exit before the files are replaced (in 0.5 s steps).
!define EXIT_WAIT_STEPS 120

Name "${APP_NAME}"
Caption "${APP_NAME} ${VERSION} Setup"
UninstallCaption "${APP_NAME} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Dovrek"
; An update goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION} - ${PUBLISHER}"

!ifdef SIGN
!uninstfinalize 'bash "${SIGN}" "%1"'
!finalize 'bash "${SIGN}" "%1"'
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${SOURCE_DIR}\data\app_assets\assets\icons\tray_icon.ico"
!define MUI_UNICON "${SOURCE_DIR}\data\app_assets\assets\icons\tray_icon.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_WELCOMEPAGE_TITLE "${APP_NAME} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${APP_NAME} ${VERSION} by ${PUBLISHER} for your \
    user account; no administrator rights are needed.$\r$\n$\r$\nIf ${APP_NAME} is installed \
    already, this version replaces it and keeps your data. A running ${APP_NAME} must be closed \
    before its files are replaced.$\r$\n$\r$\nClick Next to continue."
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Sets /SILENT from the command line; the uninstaller understands it as well.
!macro ReadSilent
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/SILENT" $R1
    ${IfNot} ${Errors}
        SetSilent silent
    ${EndIf}
!macroend

Function .onInit
    !insertmacro ReadSilent
    ClearErrors
    ; A path with blanks arrives as one quoted argument, "/DIR=C:\A B" (as Windows programs
    ; quote arguments); GetOptions reads quoted values in the form /DIR="C:\A B".
    ${WordReplace} $R0 '"/DIR=' '/DIR="' "+" $R0
    ${GetOptions} $R0 "/DIR=" $R1
    ${IfNot} ${Errors}
    ${AndIf} $R1 != ""
        StrCpy $INSTDIR $R1
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro ReadSilent
FunctionEnd

; A running client (the self-update starts this installer and then exits; chat windows run
; the same executable) holds dovrek.exe open: wait until it can be written, then replace.
!macro WaitForClientExit un
Function ${un}WaitForClientExit
    StrCpy $R2 0
    ${Do}
        ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
            Return
        ${EndIf}
        ClearErrors
        FileOpen $R3 "$INSTDIR\${EXE}" a
        ${IfNot} ${Errors}
            FileClose $R3
            Return
        ${EndIf}
        IntOp $R2 $R2 + 1
        ${If} $R2 >= ${EXIT_WAIT_STEPS}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${APP_NAME} is still running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
            SetErrorLevel 2
            Quit
            retry:
            StrCpy $R2 0
        ${EndIf}
        Sleep 500
    ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForClientExit ""
!insertmacro WaitForClientExit "un."

; Gives the shortcut in $0 the application's user model id (IPropertyStore on the shell link).
Function SetShortcutAppId
    System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, \
        g "{000214F9-0000-0000-C000-000000000046}", *p .r9) i .r8'
    ${If} $8 <> 0
        Return
    ${EndIf}
    System::Call '$9->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r7) i .r8'
    ${If} $8 = 0
        System::Call '$7->5(w r0, i 2) i .r8'
        ${If} $8 = 0
            System::Call '$9->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r6) i .r8'
            ${If} $8 = 0
                System::Call '*(&g16 "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r5'
                System::Call '*(&w64 "${APP_USER_MODEL_ID}") p .r4'
                System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r4, p 0) p .r3'
                System::Call '$6->6(p r5, p r3) i .r8'
                System::Call '$6->7() i .r8'
                System::Call '$7->6(p 0, i 1) i .r8'
                System::Free $3
                System::Free $4
                System::Free $5
                System::Call '$6->2()'
            ${EndIf}
        ${EndIf}
        System::Call '$7->2()'
    ${EndIf}
    System::Call '$9->2()'
FunctionEnd

Section "${APP_NAME}" SecProgram
    SectionIn RO
    Call WaitForClientExit
    SetOutPath "$INSTDIR"
    ; Files of an older version that this one no longer carries are not left behind.
    RMDir /r "$INSTDIR\qml"
    RMDir /r "$INSTDIR\plugins"
    File /r "${SOURCE_DIR}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${EXE}"
    StrCpy $0 "$SMPROGRAMS\${APP_NAME}.lnk"
    Call SetShortcutAppId

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /SILENT'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section /o "Desktop shortcut" SecDesktop
    CreateShortCut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\${EXE}"
    StrCpy $0 "$DESKTOP\${APP_NAME}.lnk"
    Call SetShortcutAppId
SectionEnd

; The uninstaller's first page: whether the user's data goes too (it stays unless ticked).
Var RemoveData
Var RemoveDataBox
Function un.DataPage
    !insertmacro MUI_HEADER_TEXT "Your data" "Choose whether your ${APP_NAME} data is removed too."
    nsDialogs::Create 1018
    Pop $R0
    ${NSD_CreateLabel} 0 0 100% 40u "${APP_NAME} ${VERSION} is removed from your computer. Your data \
        (the local database, settings, the log and the saved sign-in) stays for a later \
        installation unless you tick the box. Applications installed through ${APP_NAME} stay \
        either way."
    Pop $R0
    ${NSD_CreateCheckbox} 0 48u 100% 12u "&Remove my data too"
    Pop $RemoveDataBox
    ${NSD_SetFocus} $RemoveDataBox
    nsDialogs::Show
FunctionEnd
Function un.DataPageLeave
    ${NSD_GetState} $RemoveDataBox $RemoveData
FunctionEnd

; One secure-store entry of the client: a generic credential (CRED_TYPE_GENERIC = 1) that its
; keychain names by the key alone.
!macro un.DeleteCredential KEY
    System::Call 'advapi32::CredDeleteW(w "${KEY}", i 1, i 0) i .r0'
!macroend

Section "Uninstall"
    Call un.WaitForClientExit
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$DESKTOP\${APP_NAME}.lnk"
    ; The client registers itself to start at login; that entry would name a removed program.
    DeleteRegValue HKCU "${RUN_KEY}" "${APP_NAME}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only what the installer put there: /DIR= may have named a folder that holds other files.
    RMDir /r "$INSTDIR\qml"
    RMDir /r "$INSTDIR\plugins"
    RMDir /r "$INSTDIR\data"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\qt.conf"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    ${If} $RemoveData == ${BST_CHECKED}
        ; Everything the client keeps under %LOCALAPPDATA%\Dovrek but the "apps" folder, which
        ; holds other programs, each with an uninstaller of its own.
        FindFirst $R1 $R2 "$LOCALAPPDATA\${APP_NAME}\*"
        ${DoWhile} $R2 != ""
            ${If} $R2 != "."
            ${AndIf} $R2 != ".."
            ${AndIf} $R2 != "apps"
                Delete "$LOCALAPPDATA\${APP_NAME}\$R2"
                RMDir /r "$LOCALAPPDATA\${APP_NAME}\$R2"
            ${EndIf}
            FindNext $R1 $R2
        ${Loop}
        FindClose $R1
        RMDir "$LOCALAPPDATA\${APP_NAME}"
        ; The secure store's entries: generic credentials in the Credential Manager.
        !insertmacro un.DeleteCredential "access_token"
        !insertmacro un.DeleteCredential "refresh_token"
        !insertmacro un.DeleteCredential "user_id"
        !insertmacro un.DeleteCredential "user_email"
        !insertmacro un.DeleteCredential "display_name"
        !insertmacro un.DeleteCredential "user_role"
        !insertmacro un.DeleteCredential "nickname"
        !insertmacro un.DeleteCredential "theme_mode"
        !insertmacro un.DeleteCredential "session_generation"
    ${EndIf}
SectionEnd
