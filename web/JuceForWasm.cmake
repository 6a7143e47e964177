# JUCE's core and audio basics for WebAssembly. JUCE 7.0.5 as Debian ships
# it does not compile for emscripten in two places; rather than edit
# installed files, this makes a patched copy of the two modules inside the
# build folder (at configure time, each time the copy is missing), as
# windows/JuceForWindows.cmake does for 32-bit Windows:
#
#  1. juce_core/native/juce_native_ThreadPriorities.h has no table rows for
#     WebAssembly, and its static_assert fails. The copy gives it Linux's
#     rows (every priority 0): the engine starts no thread.
#
#  2. juce_core/native/juce_wasm_SystemStats.cpp calls emscripten_get_now
#     without including <emscripten.h>, which declares it. The copy includes
#     it.
#
# Sets QUILLANTHORPE_JUCE_WASM_MODULES to the copy's module folder.
set(quillanthorpe_juce_installed_modules "/usr/share/juce/modules")
set(QUILLANTHORPE_JUCE_WASM_MODULES "${CMAKE_BINARY_DIR}/juce-wasm/modules")

function(quillanthorpe_patch_juce file from to)
    set(path "${QUILLANTHORPE_JUCE_WASM_MODULES}/${file}")
    file(READ "${path}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} no longer holds the text this build patches")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${path}" "${text}")
endfunction()

if(NOT EXISTS "${QUILLANTHORPE_JUCE_WASM_MODULES}/patched.stamp")
    message(STATUS "Making the WebAssembly copy of JUCE's core and audio basics in ${QUILLANTHORPE_JUCE_WASM_MODULES}")
    file(REMOVE_RECURSE "${QUILLANTHORPE_JUCE_WASM_MODULES}")
    file(COPY "${quillanthorpe_juce_installed_modules}/juce_core" "${quillanthorpe_juce_installed_modules}/juce_audio_basics"
        DESTINATION "${QUILLANTHORPE_JUCE_WASM_MODULES}")

    quillanthorpe_patch_juce (juce_core/native/juce_native_ThreadPriorities.h
        "#if JUCE_LINUX || JUCE_BSD" "#if JUCE_LINUX || JUCE_BSD || JUCE_WASM")
    quillanthorpe_patch_juce (juce_core/native/juce_wasm_SystemStats.cpp
        "\nnamespace juce" "\n#include <emscripten.h>\n\nnamespace juce")
    file(WRITE "${QUILLANTHORPE_JUCE_WASM_MODULES}/patched.stamp" "")
endif()
