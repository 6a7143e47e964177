; Windows installer for Quillanthorpe: the VST 3 bundle (x64 and x86 inside)
; into the Common Files VST3 folders where 64-bit and 32-bit hosts look, and
; the two VST 2 DLLs into folders the user chooses.
;
;   makensis -DVERSION=1.0.0 -DDIST=<folder with the built files> -DOUTFILE=<exe> Quillanthorpe.nsi
;
; Silent install and uninstall: Quillanthorpe-1.0.0-Setup.exe /S
;   [/VST2X64=<folder>] [/VST2X86=<folder>], and Uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "Quillanthorpe"
!define VENDOR "Orrin Tallowe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${VENDOR}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

; $INSTDIR holds the uninstaller, the licence and the read-me.
InstallDir "$PROGRAMFILES64\${PRODUCT}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

Var Vst2X64Dir
Var Vst2X86Dir

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${DIST}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "64-bit VST 2 folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your 64-bit host looks for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 64-bit VST 2 plug-in (Quillanthorpe.dll) goes into this folder. Choose the folder your 64-bit host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2X64Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2X64
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "32-bit VST 2 folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your 32-bit host looks for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit VST 2 plug-in (Quillanthorpe.dll) goes into this folder. Choose the folder your 32-bit host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2X86Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2X86
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "VST 3 (64-bit and 32-bit hosts)" SecVst3
    ; One bundle holds both architectures; each kind of host looks in its
    ; own Common Files folder.
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${DIST}/Quillanthorpe.vst3"
    SetOutPath "$COMMONFILES32\VST3"
    File /r "${DIST}/Quillanthorpe.vst3"
    WriteRegDWORD HKLM "${SETTINGS_KEY}" "Vst3" 1
SectionEnd

Section "VST 2 for 64-bit hosts" SecVst2X64
    SetOutPath "$Vst2X64Dir"
    File "${DIST}/VST2/x64/Quillanthorpe.dll"
    WriteRegStr HKLM "${SETTINGS_KEY}" "Vst2X64Dir" "$Vst2X64Dir"
SectionEnd

Section "VST 2 for 32-bit hosts" SecVst2X86
    SetOutPath "$Vst2X86Dir"
    File "${DIST}/VST2/x86/Quillanthorpe.dll"
    WriteRegStr HKLM "${SETTINGS_KEY}" "Vst2X86Dir" "$Vst2X86Dir"
SectionEnd

Section "-Uninstaller"
    SetOutPath "$INSTDIR"
    File "${DIST}/LICENSE.txt"
    File "${DIST}/README.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

LangString DESC_Vst3 ${LANG_ENGLISH} "The VST 3 plug-in, for 64-bit and 32-bit hosts, in the Common Files VST3 folders."
LangString DESC_Vst2X64 ${LANG_ENGLISH} "The VST 2 plug-in for 64-bit hosts, in a folder you choose."
LangString DESC_Vst2X86 ${LANG_ENGLISH} "The VST 2 plug-in for 32-bit hosts, in a folder you choose."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} $(DESC_Vst3)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2X64} $(DESC_Vst2X64)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2X86} $(DESC_Vst2X86)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This installer is for 64-bit Windows. On 32-bit Windows, install from the zip (see its README.txt)." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64

    ; Default VST 2 folders, as most hosts have them; a previous install's
    ; choice, or /VST2X64= and /VST2X86= on the command line, win.
    StrCpy $Vst2X64Dir "$PROGRAMFILES64\Steinberg\VstPlugins"
    StrCpy $Vst2X86Dir "$PROGRAMFILES32\Steinberg\VstPlugins"
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Vst2X64Dir"
    ${If} $0 != ""
        StrCpy $Vst2X64Dir $0
    ${EndIf}
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Vst2X86Dir"
    ${If} $0 != ""
        StrCpy $Vst2X86Dir $0
    ${EndIf}

    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/VST2X64=" $0
    ${IfNot} ${Errors}
        StrCpy $Vst2X64Dir $0
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/VST2X86=" $0
    ${IfNot} ${Errors}
        StrCpy $Vst2X86Dir $0
    ${EndIf}
FunctionEnd

Function SkipUnlessVst2X64
    ${IfNot} ${SectionIsSelected} ${SecVst2X64}
        Abort
    ${EndIf}
FunctionEnd

Function SkipUnlessVst2X86
    ${IfNot} ${SectionIsSelected} ${SecVst2X86}
        Abort
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Removes only what the installer put there: the plug-in files, then their
; folders if nothing else is left in them.
Section "Uninstall"
    ReadRegDWORD $0 HKLM "${SETTINGS_KEY}" "Vst3"
    ${If} $0 == 1
        RMDir /r "$COMMONFILES64\VST3\Quillanthorpe.vst3"
        RMDir /r "$COMMONFILES32\VST3\Quillanthorpe.vst3"
        RMDir "$COMMONFILES64\VST3"
        RMDir "$COMMONFILES32\VST3"
    ${EndIf}

    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Vst2X64Dir"
    ${If} $0 != ""
        Delete "$0\Quillanthorpe.dll"
        RMDir "$0"
    ${EndIf}
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Vst2X86Dir"
    ${If} $0 != ""
        Delete "$0\Quillanthorpe.dll"
        RMDir "$0"
    ${EndIf}

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${VENDOR}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
