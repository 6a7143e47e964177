# CLAP face: source/clap/ClapPlugin.cpp over the plug-in's shared code, built
# as Quillanthorpe.clap in the artefacts' CLAP folder, on every platform.
# Included by the top-level CMakeLists.txt after the plug-in targets exist.
#
# The headers are CLAP 1.1.6 as Debian's qtractor source package carries
# them: scripts/clap-headers.sh fetches and checks them (once, into
# build-deps/clap, shared by every build folder) unless
# QUILLANTHORPE_CLAP_INCLUDE_DIR names a folder that holds them.
set(QUILLANTHORPE_CLAP_INCLUDE_DIR "" CACHE PATH "A folder with CLAP 1.1.6's clap/clap.h (empty: fetched)")

set(quillanthorpe_clap_include "${QUILLANTHORPE_CLAP_INCLUDE_DIR}")
if(NOT quillanthorpe_clap_include)
    execute_process(
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/clap-headers.sh" "${CMAKE_CURRENT_SOURCE_DIR}/build-deps/clap"
        OUTPUT_VARIABLE quillanthorpe_clap_include
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE quillanthorpe_clap_result)
    if(NOT quillanthorpe_clap_result EQUAL 0)
        message(FATAL_ERROR "The CLAP headers could not be fetched (scripts/clap-headers.sh)")
    endif()
endif()
if(NOT EXISTS "${quillanthorpe_clap_include}/clap/clap.h")
    message(FATAL_ERROR "No CLAP headers in ${quillanthorpe_clap_include}")
endif()

add_library(Quillanthorpe_CLAP MODULE source/clap/ClapPlugin.cpp)
target_link_libraries(Quillanthorpe_CLAP PRIVATE Quillanthorpe)
# CLAP's headers are not ours: system headers, so that the warning flags
# apply to the face alone.
target_include_directories(Quillanthorpe_CLAP SYSTEM PRIVATE "${quillanthorpe_clap_include}")
set_source_files_properties(source/clap/ClapPlugin.cpp PROPERTIES COMPILE_OPTIONS "${QUILLANTHORPE_WARNING_FLAGS}")
set_target_properties(Quillanthorpe_CLAP PROPERTIES
    OUTPUT_NAME Quillanthorpe
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Quillanthorpe,LIBRARY_OUTPUT_DIRECTORY>>/CLAP"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The module exports clap_entry and nothing else: on Linux through its
# version script; on Windows the entry's dllexport mark is the only one in
# the DLL (which carries its runtime inside and a version resource, as the
# other DLLs do).
if(WIN32)
    quillanthorpe_windows_binary(Quillanthorpe_CLAP "CLAP" "Quillanthorpe.clap" VFT_DLL)
else()
    set(quillanthorpe_clap_exports "${CMAKE_CURRENT_SOURCE_DIR}/source/clap/exports.map")
    target_link_options(Quillanthorpe_CLAP PRIVATE "-Wl,--version-script=${quillanthorpe_clap_exports}")
    set_property(TARGET Quillanthorpe_CLAP APPEND PROPERTY LINK_DEPENDS "${quillanthorpe_clap_exports}")
endif()
