; Windows installer for Quillanthorpe: the VST 3 bundle (x64 and x86 inside)
; into the Common Files VST3 folders where 64-bit and 32-bit hosts look, with
; the factory presets in the VST 3 presets folder for all users, the two
; CLAP DLLs into the 64-bit and 32-bit Common Files CLAP folders, the
; two VST 2 DLLs into folders the user chooses, and (optional) the command-line
; renderer into Program Files\Quillanthorpe, which it can add to the user's
; PATH.
;
;   makensis -DVERSION=1.0.0 -DDIST=<folder with the built files> -DPRESETS=<presets.nsh> -DOUTFILE=<exe> Quillanthorpe.nsi
;
; presets.nsh (written by scripts/build-windows.sh) defines the macros
; InstallPresets and RemovePresets, a line for each preset file.
;
; Silent install and uninstall: Quillanthorpe-1.0.0-Setup.exe /S
;   [/VST2X64=<folder>] [/VST2X86=<folder>] (a folder with spaces in quotes:
;   /VST2X64="C:\My Plug-ins") [/RENDERER=0|1] (default 1) [/PATH=0|1]
;   (default 0: the renderer's folder is not added to PATH), and
;   Uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh
!include x64.nsh
!include "${PRESETS}"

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
Var ProgramFilesX86
Var CommonFilesX86
Var PathValue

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
    SetOutPath "$CommonFilesX86\VST3"
    File /r "${DIST}/Quillanthorpe.vst3"
    ; The factory presets where VST 3 hosts look for every user's presets:
    ; C:\ProgramData\VST3 Presets\<vendor>\<plug-in>.
    SetShellVarContext all
    SetOutPath "$APPDATA\VST3 Presets\${VENDOR}\${PRODUCT}"
    !insertmacro InstallPresets
    SetShellVarContext current
    WriteRegDWORD HKLM "${SETTINGS_KEY}" "Vst3" 1
SectionEnd

Section "CLAP (64-bit and 32-bit hosts)" SecClap
    ; A CLAP module holds one architecture: each kind of host finds its own
    ; in its own Common Files folder.
    SetOutPath "$COMMONFILES64\CLAP"
    File "${DIST}/CLAP/x64/Quillanthorpe.clap"
    SetOutPath "$CommonFilesX86\CLAP"
    File "${DIST}/CLAP/x86/Quillanthorpe.clap"
    WriteRegDWORD HKLM "${SETTINGS_KEY}" "Clap" 1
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

Section "Command-line renderer (quillanthorpe-render.exe)" SecRenderer
    SetOutPath "$INSTDIR"
    File "${DIST}/quillanthorpe-render.exe"
    ; The renderer draws its plots' text with DejaVu's glyphs, built into it:
    ; their licence asks for this notice beside every copy.
    File "${DIST}/DejaVu-COPYRIGHT.txt"
    WriteRegDWORD HKLM "${SETTINGS_KEY}" "Renderer" 1
SectionEnd

Section /o "Add the renderer's folder to PATH" SecPath
    ; Only the user's own PATH changes, and only when the folder is not on it
    ; yet; the uninstaller takes out what was added here and nothing else.
    Call ReadUserPath
    ${If} ${Errors}
        DetailPrint "PATH is too long to change safely; add $INSTDIR to it by hand."
        Return
    ${EndIf}
    Push $PathValue
    Push $INSTDIR
    Call PathHasFolder
    Pop $0
    ${If} $0 == 1
        DetailPrint "$INSTDIR is on PATH already."
        Return
    ${EndIf}
    ${If} $PathValue == ""
        StrCpy $PathValue "$INSTDIR"
    ${Else}
        StrCpy $PathValue "$PathValue;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKCU "Environment" "Path" $PathValue
    WriteRegStr HKLM "${SETTINGS_KEY}" "AddedToPath" "$INSTDIR"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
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

LangString DESC_Vst3 ${LANG_ENGLISH} "The VST 3 plug-in, for 64-bit and 32-bit hosts, in the Common Files VST3 folders, and its factory presets."
LangString DESC_Clap ${LANG_ENGLISH} "The CLAP plug-in, for 64-bit and 32-bit hosts, in the Common Files CLAP folders."
LangString DESC_Vst2X64 ${LANG_ENGLISH} "The VST 2 plug-in for 64-bit hosts, in a folder you choose."
LangString DESC_Vst2X86 ${LANG_ENGLISH} "The VST 2 plug-in for 32-bit hosts, in a folder you choose."
LangString DESC_Renderer ${LANG_ENGLISH} "quillanthorpe-render.exe, which renders, splits into stems and analyses audio files from the command line, in $INSTDIR."
LangString DESC_Path ${LANG_ENGLISH} "Add $INSTDIR to your PATH, so that a new Command Prompt or PowerShell window finds quillanthorpe-render."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} $(DESC_Vst3)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} $(DESC_Clap)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2X64} $(DESC_Vst2X64)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2X86} $(DESC_Vst2X86)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecRenderer} $(DESC_Renderer)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_Path)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The folders 32-bit programs use, as Windows records them. A 64-bit
; installer's $PROGRAMFILES32 and $COMMONFILES32 come from a shell query that
; some Windows-compatible systems (Wine without its 32-bit half) answer with
; the 64-bit folders, which would put both VST 2 DLLs in one place.
; The user's PATH (HKCU\Environment) into $PathValue, empty when there is
; none. The error flag is set when it exists but is too long for this
; installer's strings (1024 characters): then it is not touched at all.
; Registers are left as they were.
!macro PathFunctions un
Function ${un}ReadUserPath
    Push $0
    Push $1
    Push $2
    StrCpy $PathValue ""
    StrCpy $2 0   ; 1: too long
    StrCpy $0 0
    ${Do}
        ClearErrors
        EnumRegValue $1 HKCU "Environment" $0
        ${IfThen} ${Errors} ${|} ${Break} ${|}
        ${IfThen} $1 == "" ${|} ${Break} ${|}
        ${If} $1 == "Path"
            ClearErrors
            ReadRegStr $PathValue HKCU "Environment" "Path"
            StrLen $1 $PathValue
            ${If} ${Errors}
            ${OrIf} $1 >= 900
                StrCpy $2 1
            ${EndIf}
            ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    ClearErrors
    ${If} $2 == 1
        SetErrors
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Stack: PATH, folder -> a copy of PATH without the entries that name the
; folder (with or without a final backslash, in any case), the others kept
; in their order.
Function ${un}PathWithoutFolder
    Exch $1   ; folder
    Exch
    Exch $0   ; PATH
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $2 ""   ; the result
    ${DoWhile} $0 != ""
        ; $3: the first entry, $0: what follows its semicolon.
        StrCpy $4 0
        ${Do}
            StrCpy $5 $0 1 $4
            ${IfThen} $5 == "" ${|} ${Break} ${|}
            ${IfThen} $5 == ";" ${|} ${Break} ${|}
            IntOp $4 $4 + 1
        ${Loop}
        StrCpy $3 $0 $4
        IntOp $4 $4 + 1
        StrCpy $0 $0 "" $4
        ${If} $3 != $1
        ${AndIf} $3 != "$1\"
            ${If} $2 == ""
                StrCpy $2 $3
            ${Else}
                StrCpy $2 "$2;$3"
            ${EndIf}
        ${EndIf}
    ${Loop}
    StrCpy $0 $2
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Exch $0   ; the result out, the caller's $0 back
    Exch
    Pop $1
FunctionEnd

!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; Stack: PATH, folder -> 1 when one of PATH's entries names the folder.
Function PathHasFolder
    Exch $1
    Exch
    Exch $0
    Push $0
    Push $1
    Call PathWithoutFolder
    Pop $1
    ${If} $1 == $0
        StrCpy $1 0
    ${Else}
        StrCpy $1 1
    ${EndIf}
    Pop $0
    Exch $1   ; the answer out, the caller's $1 back
FunctionEnd

!macro FindX86Folders
    SetRegView 64
    ReadRegStr $ProgramFilesX86 HKLM "Software\Microsoft\Windows\CurrentVersion" "ProgramFilesDir (x86)"
    ${If} $ProgramFilesX86 == ""
        StrCpy $ProgramFilesX86 "$PROGRAMFILES32"
    ${EndIf}
    ReadRegStr $CommonFilesX86 HKLM "Software\Microsoft\Windows\CurrentVersion" "CommonFilesDir (x86)"
    ${If} $CommonFilesX86 == ""
        StrCpy $CommonFilesX86 "$COMMONFILES32"
    ${EndIf}
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This installer is for 64-bit Windows. On 32-bit Windows, install from the zip (see its README.txt)." /SD IDOK
        Abort
    ${EndIf}
    !insertmacro FindX86Folders

    ; Default VST 2 folders, as most hosts have them; a previous install's
    ; choice, or /VST2X64= and /VST2X86= on the command line, win.
    StrCpy $Vst2X64Dir "$PROGRAMFILES64\Steinberg\VstPlugins"
    StrCpy $Vst2X86Dir "$ProgramFilesX86\Steinberg\VstPlugins"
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
    ClearErrors
    ${GetOptions} $R0 "/RENDERER=" $0
    ${If} $0 == "0"
        !insertmacro UnselectSection ${SecRenderer}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/PATH=" $0
    ${If} $0 == "1"
        !insertmacro SelectSection ${SecPath}
    ${EndIf}
    Call KeepPathWithRenderer
FunctionEnd

; PATH is offered for the renderer only.
Function KeepPathWithRenderer
    ${IfNot} ${SectionIsSelected} ${SecRenderer}
        !insertmacro UnselectSection ${SecPath}
    ${EndIf}
FunctionEnd

Function .onSelChange
    Call KeepPathWithRenderer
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
    !insertmacro FindX86Folders
FunctionEnd

; Removes only what the installer put there: the plug-in files, then their
; folders if nothing else is left in them.
Section "Uninstall"
    ReadRegDWORD $0 HKLM "${SETTINGS_KEY}" "Vst3"
    ${If} $0 == 1
        RMDir /r "$COMMONFILES64\VST3\Quillanthorpe.vst3"
        RMDir /r "$CommonFilesX86\VST3\Quillanthorpe.vst3"
        RMDir "$COMMONFILES64\VST3"
        RMDir "$CommonFilesX86\VST3"
        SetShellVarContext all
        !insertmacro RemovePresets "$APPDATA\VST3 Presets\${VENDOR}\${PRODUCT}"
        RMDir "$APPDATA\VST3 Presets\${VENDOR}\${PRODUCT}"
        RMDir "$APPDATA\VST3 Presets\${VENDOR}"
        RMDir "$APPDATA\VST3 Presets"
        SetShellVarContext current
    ${EndIf}

    ReadRegDWORD $0 HKLM "${SETTINGS_KEY}" "Clap"
    ${If} $0 == 1
        Delete "$COMMONFILES64\CLAP\Quillanthorpe.clap"
        Delete "$CommonFilesX86\CLAP\Quillanthorpe.clap"
        RMDir "$COMMONFILES64\CLAP"
        RMDir "$CommonFilesX86\CLAP"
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

    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "AddedToPath"
    ${If} $0 != ""
        Call un.ReadUserPath
        ${IfNot} ${Errors}
            Push $PathValue
            Push $0
            Call un.PathWithoutFolder
            Pop $1
            ${If} $1 != $PathValue
                ${If} $1 == ""
                    DeleteRegValue HKCU "Environment" "Path"
                ${Else}
                    WriteRegExpandStr HKCU "Environment" "Path" $1
                ${EndIf}
                SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
            ${EndIf}
        ${EndIf}
    ${EndIf}

    Delete "$INSTDIR\quillanthorpe-render.exe"
    Delete "$INSTDIR\DejaVu-COPYRIGHT.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${VENDOR}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
