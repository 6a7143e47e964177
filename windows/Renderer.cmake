# What the Windows build adds to the renderer (quillanthorpe-render.exe, x64):
# like the plug-in's DLLs it carries its C and C++ runtime inside and imports
# Windows' own DLLs only, so that it runs from the zip or the installer's
# folder with nothing else installed; and it has a version resource.
# Included by the top-level CMakeLists.txt after tools/.

quillanthorpe_windows_binary(QuillanthorpeRender "renderer" "quillanthorpe-render.exe" VFT_APP)
