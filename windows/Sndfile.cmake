# libsndfile for the Windows renderer: the static libraries that
# windows/build-audio-libs.sh builds from Debian's sources into the folder
# QUILLANTHORPE_WINDOWS_DEPS names (the toolchain file searches it), linked
# in dependency order as one target, QuillanthorpeSndfile.
#
# libsndfile's own CMake package is not used: it looks for Opus through a
# package file that Opus's configure build does not install.

find_path(QUILLANTHORPE_SNDFILE_INCLUDE_DIR sndfile.h REQUIRED)

set(quillanthorpe_sndfile_libraries)
foreach(library sndfile FLAC vorbisenc vorbis opus ogg)
    find_library(QUILLANTHORPE_${library}_LIBRARY NAMES lib${library}.a REQUIRED)
    list(APPEND quillanthorpe_sndfile_libraries "${QUILLANTHORPE_${library}_LIBRARY}")
endforeach()

add_library(QuillanthorpeSndfile INTERFACE)
target_include_directories(QuillanthorpeSndfile SYSTEM INTERFACE "${QUILLANTHORPE_SNDFILE_INCLUDE_DIR}")
# libsndfile's Windows file code and libFLAC's UTF-8 file names call into
# Windows' own DLLs only.
target_link_libraries(QuillanthorpeSndfile INTERFACE ${quillanthorpe_sndfile_libraries})
