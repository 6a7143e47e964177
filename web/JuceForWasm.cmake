# JUCE's core and audio basics for WebAssembly. JUCE 7.0.5 as Debian ships
# it does not compile for emscripten in two places and takes WebAssembly for
# big-endian; rather than edit installed files, this makes a patched copy of
# the two modules inside the build folder (at configure time, when the copy
# is missing or out of date), as windows/JuceForWindows.cmake does for
# 32-bit Windows:
#
#  1. juce_core/native/juce_native_ThreadPriorities.h has no table rows for
#     WebAssembly, and its static_assert fails. The copy gives it Linux's
#     rows (every priority 0): the engine starts no thread.
#
#  2. juce_core/native/juce_wasm_SystemStats.cpp calls emscripten_get_now
#     without including <emscripten.h>, which declares it. The copy includes
#     it.
#
#  3. juce_core/system/juce_TargetPlatform.h names no byte order for
#     WebAssembly, and ByteOrder then takes it for big-endian: every
#     writeInt, littleEndianInt and the like swaps its bytes (a VST 3 preset
#     file came out with its integers backwards). WebAssembly is
#     little-endian; the copy says so.
#
# Sets QUILLANTHORPE_JUCE_WASM_MODULES to the copy's module folder.
set(quillanthorpe_juce_installed_modules "/usr/share/juce/modules")
set(QUILLANTHORPE_JUCE_WASM_MODULES "${CMAKE_BINARY_DIR}/juce-wasm/modules")

include("${CMAKE_CURRENT_LIST_DIR}/../platform/ReplaceText.cmake")
function(quillanthorpe_patch_juce file from to)
    quillanthorpe_replace_text ("${QUILLANTHORPE_JUCE_WASM_MODULES}/${file}" "${from}" "${to}")
endfunction()

# The copy is made again whenever this file (its list of patches) changes.
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" quillanthorpe_juce_patches)
set(quillanthorpe_juce_stamp "")
if(EXISTS "${QUILLANTHORPE_JUCE_WASM_MODULES}/patched.stamp")
    file(READ "${QUILLANTHORPE_JUCE_WASM_MODULES}/patched.stamp" quillanthorpe_juce_stamp)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_FILE}")

if(NOT quillanthorpe_juce_stamp STREQUAL quillanthorpe_juce_patches)
    message(STATUS "Making the WebAssembly copy of JUCE's core and audio basics in ${QUILLANTHORPE_JUCE_WASM_MODULES}")
    file(REMOVE_RECURSE "${QUILLANTHORPE_JUCE_WASM_MODULES}")
    file(COPY "${quillanthorpe_juce_installed_modules}/juce_core" "${quillanthorpe_juce_installed_modules}/juce_audio_basics"
        DESTINATION "${QUILLANTHORPE_JUCE_WASM_MODULES}")

    quillanthorpe_patch_juce (juce_core/native/juce_native_ThreadPriorities.h
        "#if JUCE_LINUX || JUCE_BSD" "#if JUCE_LINUX || JUCE_BSD || JUCE_WASM")
    quillanthorpe_patch_juce (juce_core/native/juce_wasm_SystemStats.cpp
        "\nnamespace juce" "\n#include <emscripten.h>\n\nnamespace juce")
    quillanthorpe_patch_juce (juce_core/system/juce_TargetPlatform.h
        "#define       JUCE_WASM 1" "#define       JUCE_WASM 1\n  #define       JUCE_LITTLE_ENDIAN 1")
    file(WRITE "${QUILLANTHORPE_JUCE_WASM_MODULES}/patched.stamp" "${quillanthorpe_juce_patches}")
endif()
