# What the Windows build adds to the plug-in targets (MinGW-w64, x64 and x86).
# Included by the top-level CMakeLists.txt after the targets exist.

# JUCE's image loaders use libpng and libjpeg (built from Debian's sources by
# windows/build-image-libs.sh) and its zip code zlib (libz-mingw-w64-dev):
# juce_core in QuillanthorpeJuceBase, juce_graphics in the plug-in's shared
# code and in QuillanthorpeJuceGraphics.
find_library(QUILLANTHORPE_PNG_LIBRARY NAMES png16 REQUIRED)
find_library(QUILLANTHORPE_JPEG_LIBRARY NAMES jpeg REQUIRED)
find_library(QUILLANTHORPE_ZLIB_LIBRARY NAMES libz.a z REQUIRED)
find_path(QUILLANTHORPE_IMAGE_INCLUDE_DIR png.h REQUIRED)
target_link_libraries(QuillanthorpeJuceBase PUBLIC "${QUILLANTHORPE_ZLIB_LIBRARY}")

foreach(target Quillanthorpe QuillanthorpeJuceGraphics)
    # windows/include goes first: its jpeglib.h wraps libjpeg's (see there).
    target_include_directories(${target} SYSTEM BEFORE PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/windows/include")
    target_include_directories(${target} SYSTEM PUBLIC "${QUILLANTHORPE_IMAGE_INCLUDE_DIR}")
    target_link_libraries(${target} PUBLIC "${QUILLANTHORPE_PNG_LIBRARY}" "${QUILLANTHORPE_JPEG_LIBRARY}" "${QUILLANTHORPE_ZLIB_LIBRARY}")
endforeach()

# fst's VST 2 interface headers are installed in /usr/include, which the cross
# compiler rightly does not search (it holds Linux headers); a folder in the
# build tree gives it fst's folder alone.
set(quillanthorpe_fst_include "${CMAKE_BINARY_DIR}/fst-include")
file(MAKE_DIRECTORY "${quillanthorpe_fst_include}/pluginterfaces")
file(CREATE_LINK /usr/include/pluginterfaces/fst "${quillanthorpe_fst_include}/pluginterfaces/fst" SYMBOLIC)
target_include_directories(Quillanthorpe SYSTEM PUBLIC "${quillanthorpe_fst_include}")

# Hosts look for Quillanthorpe.dll, not libQuillanthorpe.dll.
set_target_properties(Quillanthorpe_VST PROPERTIES PREFIX "")

# What every Windows binary of the project gets (the plug-in DLLs here, the
# CLAP DLL in source/clap/Clap.cmake, the renderer in windows/Renderer.cmake):
#  - its C and C++ runtime (libgcc, libstdc++, winpthread) inside, so that it
#    imports Windows' own DLLs only: a host has no MinGW runtime to offer;
#  - -s: no symbol table or the runtime libraries' debug information in what
#    ships (the exports are kept);
#  - a version resource: product, vendor and version, as Windows shows them
#    in the file's properties (`format` names the binary there, `file` is its
#    file name, `filetype` VFT_DLL or VFT_APP).
function(quillanthorpe_windows_binary target format file filetype)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s)
    set(QUILLANTHORPE_RC_FORMAT "${format}")
    set(QUILLANTHORPE_RC_FILE "${file}")
    set(QUILLANTHORPE_RC_FILETYPE "${filetype}")
    set(rc "${CMAKE_BINARY_DIR}/windows/version-${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/windows/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()

quillanthorpe_windows_binary(Quillanthorpe_VST "VST 2" "Quillanthorpe.dll" VFT_DLL)
quillanthorpe_windows_binary(Quillanthorpe_VST3 "VST 3" "Quillanthorpe.vst3" VFT_DLL)

# Exports. Each DLL exports its entry points and nothing else, undecorated:
# the VST 2 DLL through windows/vst2.def; the VST 3 DLL through JUCE's
# dllexport marks, where 32-bit __stdcall functions (GetPluginFactory) get an
# @N suffix that hosts do not look for, so --kill-at removes it.
target_link_options(Quillanthorpe_VST3 PRIVATE -Wl,--kill-at)
target_sources(Quillanthorpe_VST PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/windows/vst2.def")
