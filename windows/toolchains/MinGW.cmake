# Shared part of the two MinGW-w64 toolchain files: Debian's cross compilers in
# their POSIX-threads flavour (std::thread and std::mutex need it), the
# Windows resource compiler, and a search root that holds the cross target's
# own headers and libraries plus the image libraries built from Debian's
# sources by windows/build-image-libs.sh.
#
# The including file sets QUILLANTHORPE_MINGW_TRIPLE.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   "${QUILLANTHORPE_MINGW_TRIPLE}-gcc-posix")
set(CMAKE_CXX_COMPILER "${QUILLANTHORPE_MINGW_TRIPLE}-g++-posix")
set(CMAKE_RC_COMPILER  "${QUILLANTHORPE_MINGW_TRIPLE}-windres")
set(CMAKE_OBJCOPY      "${QUILLANTHORPE_MINGW_TRIPLE}-objcopy" CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH "/usr/${QUILLANTHORPE_MINGW_TRIPLE}")
if(DEFINED ENV{QUILLANTHORPE_WINDOWS_DEPS})
    list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{QUILLANTHORPE_WINDOWS_DEPS}")
endif()

# Programs (juceaide among them) run on the build machine; libraries and
# headers come from the target's root only. Package configurations may be the
# build machine's: JUCE's CMake package is architecture-independent.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
