# Read by cpack (through CPACK_PROJECT_CONFIG_FILE) before it makes the Debian
# package: sets the package's Depends to what dpkg-shlibdeps finds the
# packaged binaries (QUILLANTHORPE_PACKAGED_BINARIES) need, as Debian's own
# packaging tools do.

if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(QUILLANTHORPE_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT QUILLANTHORPE_DPKG_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed to work out the package's dependencies")
    endif()

    # dpkg-shlibdeps runs in a source-package-like folder with a debian/control.
    set(quillanthorpe_shlibdeps_dir "${CPACK_PACKAGE_DIRECTORY}/shlibdeps")
    file(REMOVE_RECURSE "${quillanthorpe_shlibdeps_dir}")
    file(WRITE "${quillanthorpe_shlibdeps_dir}/debian/control" "")

    # For a cross build dpkg-shlibdeps is told the package's architecture: it
    # then reads the binaries with that architecture's objdump and finds their
    # libraries in its multiarch folders and dpkg's records of them.
    if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
    endif()

    execute_process(
        COMMAND "${QUILLANTHORPE_DPKG_SHLIBDEPS}" -O ${QUILLANTHORPE_PACKAGED_BINARIES}
        WORKING_DIRECTORY "${quillanthorpe_shlibdeps_dir}"
        RESULT_VARIABLE quillanthorpe_shlibdeps_result
        OUTPUT_VARIABLE quillanthorpe_shlibdeps_output
        ERROR_VARIABLE quillanthorpe_shlibdeps_errors)
    unset(ENV{DEB_HOST_ARCH})

    if(NOT quillanthorpe_shlibdeps_result EQUAL 0
        OR NOT quillanthorpe_shlibdeps_output MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps failed:\n${quillanthorpe_shlibdeps_errors}")
    endif()

    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    file(REMOVE_RECURSE "${quillanthorpe_shlibdeps_dir}")
endif()
