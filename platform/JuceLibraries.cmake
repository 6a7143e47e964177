# JUCE's modules as libraries of their own, each compiled once per build with
# the settings every target that uses it shares (included after
# find_package(JUCE) by the top-level CMakeLists.txt):
#
#   QuillanthorpeJuceBase      juce_core and juce_audio_basics, all the
#                              processing core, the presets, the audio files
#                              and the analysis use. Its headers come from a
#                              folder holding those two modules only, so that
#                              code built on it cannot include another one.
#   QuillanthorpeJuceGraphics  juce_events and juce_graphics for programs
#                              that draw without a window or a plug-in (the
#                              renderer's plot, the typeface writer).
#
# The plug-in's shared code compiles the modules above them (the GUI and the
# audio processors) with its plug-in settings, as JUCE's CMake code does; it
# takes juce_core and juce_audio_basics from QuillanthorpeJuceBase, since
# their sources are taken out of JUCE's module targets here.

# JUCE's settings for every module the project compiles.
set(QUILLANTHORPE_JUCE_SETTINGS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The folder of the two modules' headers.
set(quillanthorpe_juce_base_headers "${CMAKE_BINARY_DIR}/juce-base-modules")
file(MAKE_DIRECTORY "${quillanthorpe_juce_base_headers}")

add_library(QuillanthorpeJuceBase STATIC)

foreach(module juce_core juce_audio_basics)
    if(NOT EXISTS "${quillanthorpe_juce_base_headers}/${module}")
        file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${quillanthorpe_juce_base_headers}/${module}" SYMBOLIC)
    endif()

    get_target_property(quillanthorpe_module_sources ${module} INTERFACE_SOURCES)
    target_sources(QuillanthorpeJuceBase PRIVATE ${quillanthorpe_module_sources})
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    set_property(TARGET ${module} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${quillanthorpe_juce_base_headers}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${quillanthorpe_juce_base_headers}")
endforeach()

target_link_libraries(QuillanthorpeJuceBase PUBLIC juce::juce_core juce::juce_audio_basics juce::juce_recommended_config_flags)
target_compile_definitions(QuillanthorpeJuceBase PUBLIC ${QUILLANTHORPE_JUCE_SETTINGS})
set_target_properties(QuillanthorpeJuceBase PROPERTIES POSITION_INDEPENDENT_CODE ON)

# juce_graphics (and juce_events under it) for the programs that draw: linked
# privately, so that their sources compile here and nowhere else through this
# library; its users get the headers and the module settings.
add_library(QuillanthorpeJuceGraphics STATIC)
target_link_libraries(QuillanthorpeJuceGraphics PRIVATE juce::juce_graphics PUBLIC QuillanthorpeJuceBase)
target_include_directories(QuillanthorpeJuceGraphics SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(QuillanthorpeJuceGraphics PUBLIC
    JUCE_MODULE_AVAILABLE_juce_events=1 JUCE_MODULE_AVAILABLE_juce_graphics=1)
# Debian's JUCE reads and writes images with the system's libpng and libjpeg,
# as JUCE's own targets link them (Windows: windows/Windows.cmake).
if(NOT WIN32)
    target_link_libraries(QuillanthorpeJuceGraphics PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# juce_audio_formats for the tests and benchmarks, which write and read test
# files with JUCE's own readers and writers (WAV, AIFF and, on Linux, FLAC
# through Debian's libFLAC) as a check independent of libsndfile. Nothing
# that ships links it.
add_library(QuillanthorpeJuceAudioFormats STATIC)
target_link_libraries(QuillanthorpeJuceAudioFormats PRIVATE juce::juce_audio_formats PUBLIC QuillanthorpeJuceBase)
target_include_directories(QuillanthorpeJuceAudioFormats SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(QuillanthorpeJuceAudioFormats PUBLIC
    JUCE_MODULE_AVAILABLE_juce_audio_formats=1
    JUCE_USE_FLAC=$<IF:$<PLATFORM_ID:Windows>,0,1>
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUILLANTHORPE_FLAC REQUIRED IMPORTED_TARGET flac)
    target_link_libraries(QuillanthorpeJuceAudioFormats PUBLIC PkgConfig::QUILLANTHORPE_FLAC)
endif()
