# Debian's emscripten for the web engine and its libraries, with a search root
# that also holds the libraries built from Debian's sources by
# web/build-libs.sh (QUILLANTHORPE_WEB_DEPS in the environment).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(DEFINED ENV{QUILLANTHORPE_WEB_DEPS})
    list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{QUILLANTHORPE_WEB_DEPS}")
endif()

# Configuration checks run their programs in Node (emscripten's
# CheckTypeSize does). Emscripten 3.1.6's output loads its .wasm with fetch
# where there is one, which Node 18 and later have but cannot use on a file
# path; without it, the output reads the file.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch CACHE STRING "" FORCE)
