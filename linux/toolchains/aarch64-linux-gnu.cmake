# Linux on 64-bit ARM (aarch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu) and Debian's arm64 libraries installed beside the
# machine's own (multiarch: /usr/lib/aarch64-linux-gnu, /usr/include/aarch64-linux-gnu),
# which the cross compiler searches by itself. scripts/build-aarch64.sh uses it.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER   aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_OBJCOPY      aarch64-linux-gnu-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP        aarch64-linux-gnu-strip CACHE FILEPATH "")

# The Debian architecture the package is made for (packaging/).
set(QUILLANTHORPE_DEBIAN_ARCHITECTURE arm64)

# Programs the build runs (juceaide, help2man's subject, the tests under
# ctest) run in user-mode emulation: this machine has no binfmt_misc entry
# for aarch64, so qemu is named. Its root is the machine's own, where the
# arm64 loader and libraries lie beside the amd64 ones.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# pkg-config reads the arm64 libraries' descriptions only (and the
# architecture-independent ones, such as lv2's).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs (juceaide among them) are the build machine's; libraries and
# headers the target's. Package configurations may be the build machine's:
# JUCE's CMake package is architecture-independent apart from juceaide, a
# build tool, and its pointer-size check (8 bytes on both sides).
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# JUCE's CMake package lies in the build machine's multiarch folder, which a
# cross build does not search for packages.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")
