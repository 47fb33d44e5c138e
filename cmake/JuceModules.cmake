# Builds the JUCE modules that the program uses into static libraries with plain
# CMake. JUCE's own CMake API would first build its juceaide helper (minutes on two
# cores) only to embed one SVG, which cmake/EmbedResource.cmake does without it.
# Every module is compiled exactly once, into one of four libraries:
#   juce_engine:   core, events, audio_basics, audio_formats (no GUI; the engine links only this)
#   juce_graphics: graphics (images and drawing, no windows; links juce_engine)
#   juce_devices:  audio_devices (sound cards without windows, for measuring; links juce_graphics,
#                  whose header juce_audio_devices.h includes wherever the module is available)
#   juce_gui:      data_structures, gui_basics, gui_extra (links juce_graphics and juce_devices;
#                  gui_basics calls into gui_extra once that is available, so they go together)
# and the device selector of the measurement window from the audio_utils module, alone
# (ui/measure/DeviceSelector.cpp), since the rest of that module needs audio_processors.
# Every translation unit of the project sees the same JUCE configuration through
# juce_config, so class layouts cannot differ between libraries.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(JUCE_DEPS REQUIRED IMPORTED_TARGET
    alsa freetype2 fontconfig libpng libjpeg zlib)

set(JUCE_MODULES_DIR "" CACHE PATH "Folder holding the JUCE modules (juce_core, juce_gui_basics, ...)")
if(NOT JUCE_MODULES_DIR)
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh"
        OUTPUT_VARIABLE fetched_modules_dir
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "Could not fetch JUCE; run scripts/setup.sh or pass -DJUCE_MODULES_DIR=")
    endif()
    set(JUCE_MODULES_DIR "${fetched_modules_dir}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE_MODULES_DIR (${JUCE_MODULES_DIR}) holds no juce_core module")
endif()
message(STATUS "JUCE modules: ${JUCE_MODULES_DIR}")

set(juce_engine_modules juce_core juce_events juce_audio_basics juce_audio_formats)
set(juce_devices_modules juce_audio_devices)
set(juce_graphics_modules juce_graphics)
set(juce_gui_modules juce_data_structures juce_gui_basics juce_gui_extra)

add_library(juce_config INTERFACE)
target_include_directories(juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_CURL=0
    # Debian's own zlib, libpng and libjpeg rather than the framework's copies of them.
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_WEB_BROWSER=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>)
foreach(module IN LISTS juce_engine_modules juce_devices_modules juce_graphics_modules juce_gui_modules)
    target_compile_definitions(juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_link_libraries(juce_config INTERFACE PkgConfig::JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)

# Third-party code: its warnings are not ours to fix. Nor is its FLAC decoder's left shift of
# negative samples, which C++17 leaves undefined and every compiler does as intended.
function(compile_as_framework_code target)
    target_compile_options(${target} PRIVATE -w $<$<STREQUAL:${ARVENSTROM_SANITIZE},address>:-fno-sanitize=shift-base>)
endfunction()

function(add_juce_module_library target)
    set(sources "")
    foreach(module IN LISTS ARGN)
        file(GLOB module_sources CONFIGURE_DEPENDS
            "${JUCE_MODULES_DIR}/${module}/${module}*.cpp"
            "${JUCE_MODULES_DIR}/${module}/${module}*.c")
        list(APPEND sources ${module_sources})
    endforeach()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC juce_config)
    compile_as_framework_code(${target})
    # Each module source is a unity file of its module already.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
endfunction()

add_juce_module_library(juce_engine ${juce_engine_modules})
# The FLAC decoder, bundled in the audio formats module, restores the signal of a damaged frame
# (a byte-flipped file) with int products that overflow; the values wrap, and the frame's CRC
# then rejects the frame, so the damage ends as a read error. The check stays on for the rest.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
    TARGET_DIRECTORY juce_engine
    PROPERTIES COMPILE_OPTIONS $<$<STREQUAL:${ARVENSTROM_SANITIZE},address>:-fno-sanitize=signed-integer-overflow>)
add_juce_module_library(juce_graphics ${juce_graphics_modules})
target_link_libraries(juce_graphics PUBLIC juce_engine)
add_juce_module_library(juce_devices ${juce_devices_modules})
target_link_libraries(juce_devices PUBLIC juce_graphics)
add_juce_module_library(juce_gui ${juce_gui_modules})
target_link_libraries(juce_gui PUBLIC juce_graphics juce_devices)
add_library(juce_device_selector STATIC "${PROJECT_SOURCE_DIR}/ui/measure/DeviceSelector.cpp")
target_link_libraries(juce_device_selector PUBLIC juce_gui)
compile_as_framework_code(juce_device_selector)
