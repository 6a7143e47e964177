# What the Windows build adds to the renderer (quillanthorpe-render.exe, x64):
# like the plug-in's DLLs it carries its C and C++ runtime inside and imports
# Windows' own DLLs only, so that it runs from the zip or the installer's
# folder with nothing else installed; and it has a version resource.
# Included by the top-level CMakeLists.txt after tools/.

target_link_options(QuillanthorpeRender PRIVATE -static -static-libgcc -static-libstdc++ -s)

set(QUILLANTHORPE_RC_FORMAT "renderer")
set(QUILLANTHORPE_RC_FILE "quillanthorpe-render.exe")
set(QUILLANTHORPE_RC_FILETYPE "VFT_APP")
configure_file(windows/version.rc.in "${CMAKE_BINARY_DIR}/windows/version-render.rc" @ONLY)
target_sources(QuillanthorpeRender PRIVATE "${CMAKE_BINARY_DIR}/windows/version-render.rc")
