# Where a Windows build finds JUCE: Debian's package lives in the build
# machine's multiarch folder, which a cross build does not search, so it is
# named here. Included for Windows builds, before find_package(JUCE).
#
# JUCE 7.0.5 as Debian ships it does not build for 32-bit MinGW-w64, in two
# places. Rather than edit installed files, this makes a patched copy of the
# two pieces inside the build folder (at configure time, each time the copy is
# missing) and points find_package(JUCE) at it:
#
#  1. JUCEConfigVersion.cmake refuses any project whose pointer size is not 8
#     bytes (the package was configured on a 64-bit machine, and CMake's
#     version file checks the pointer size by default). JUCE's CMake code is
#     architecture-independent, so the copy leaves that check out.
#
#  2. juce_core/native/juce_win32_ComSmartPtr.h sends 32-bit MinGW down its
#     own UUID-lookup path (a `UUIDGetter` template specialised per
#     interface), which the Windows accessibility code in juce_gui_basics does
#     not compile with. MinGW's own __uuidof works on 32-bit as on 64-bit, so
#     the copy drops `(JUCE_MINGW && JUCE_32BIT) ||` from that condition. The
#     whole module tree is copied because JUCE's sources include that header
#     by a relative path, which no include-path order can override.
#
include("${CMAKE_CURRENT_LIST_DIR}/../platform/ReplaceText.cmake")

set(quillanthorpe_juce_installed_config "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5")
set(quillanthorpe_juce_installed_modules "/usr/share/juce/modules")
set(quillanthorpe_juce_copy "${CMAKE_BINARY_DIR}/juce-32bit")

set(quillanthorpe_com_header "juce_core/native/juce_win32_ComSmartPtr.h")
set(quillanthorpe_com_condition "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
set(quillanthorpe_com_patched "#if (! defined (_MSC_VER) && ! defined (__uuidof))")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    if(NOT JUCE_DIR)
        set(JUCE_DIR "${quillanthorpe_juce_installed_config}" CACHE PATH "JUCE's CMake package" FORCE)
    endif()
    return()
endif()

if(NOT EXISTS "${quillanthorpe_juce_copy}/config/JUCEConfig.cmake")
    message(STATUS "Making the 32-bit copy of JUCE's modules and CMake package in ${quillanthorpe_juce_copy}")
    file(REMOVE_RECURSE "${quillanthorpe_juce_copy}")
    file(COPY "${quillanthorpe_juce_installed_modules}/" DESTINATION "${quillanthorpe_juce_copy}/modules")

    quillanthorpe_replace_text ("${quillanthorpe_juce_copy}/modules/${quillanthorpe_com_header}"
        "${quillanthorpe_com_condition}" "${quillanthorpe_com_patched}")

    # The package files name the installed module tree by absolute path.
    file(GLOB config_files "${quillanthorpe_juce_installed_config}/*")
    file(COPY ${config_files} DESTINATION "${quillanthorpe_juce_copy}/config")
    file(READ "${quillanthorpe_juce_copy}/config/JUCEConfig.cmake" config)
    string(REPLACE "${quillanthorpe_juce_installed_modules}" "${quillanthorpe_juce_copy}/modules" config "${config}")
    string(REPLACE "include(\"${quillanthorpe_juce_installed_config}/" "include(\"${quillanthorpe_juce_copy}/config/" config "${config}")
    file(WRITE "${quillanthorpe_juce_copy}/config/JUCEConfig.cmake" "${config}")

    file(READ "${quillanthorpe_juce_copy}/config/JUCEConfigVersion.cmake" version)
    string(FIND "${version}" "if(NOT CMAKE_SIZEOF_VOID_P STREQUAL \"8\")" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCEConfigVersion.cmake no longer holds the pointer-size check this build removes")
    endif()
    string(SUBSTRING "${version}" 0 ${at} version)
    file(WRITE "${quillanthorpe_juce_copy}/config/JUCEConfigVersion.cmake" "${version}")
endif()

set(JUCE_DIR "${quillanthorpe_juce_copy}/config" CACHE PATH "JUCE's CMake package (the 32-bit copy)" FORCE)
