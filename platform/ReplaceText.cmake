# quillanthorpe_replace_text(<file> <from> <to>): replaces every <from> in
# <file> with <to>, for the patched copies of JUCE that the Windows and
# WebAssembly builds make in their build folders. Stops the configure step
# when <from> is not there, so that a changed JUCE is noticed rather than
# built unpatched.
function(quillanthorpe_replace_text path from to)
    file(READ "${path}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${path} no longer holds the text this build patches: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${path}" "${text}")
endfunction()
