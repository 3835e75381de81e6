# Our code in layers, each a library that may use only the ones below it:
#
#   trivanta_editor       the window: source/editor and the modules' panels
#   trivanta_processors   source/shell and the module processors in source/modules
#   trivanta_dsp          source/dsp and the modules' filters and compression
#                         engine; JUCE's core and audio basics, nothing of a GUI
#
# The format wrappers (the Trivanta targets, cmake/Plugin.cmake) sit on top.
# Each layer is checked at build time (cmake/CheckLayers.cmake): a file may
# include only headers of its own layer and those below, and JUCE modules its
# layer allows.
#
# JUCE's modules are compiled into two libraries of their own, so that no
# binary holds two copies: trivanta_juce (every module the plug-in uses, with
# the plug-in's settings) for the plug-in and everything that runs all of it,
# and trivanta_juce_audio (core and audio basics) for what runs the DSP alone.
# Our layers see JUCE's headers only.

set(TRIVANTA_SOURCE_DIR "${CMAKE_SOURCE_DIR}/source")

set(TRIVANTA_DSP_SOURCES
    dsp/AnalogNoise.cpp dsp/AnalogNoise.h
    dsp/AnalogPath.h
    dsp/CoefficientGlide.cpp dsp/CoefficientGlide.h
    dsp/FloatBiquad.h
    dsp/InterpolatedIIRFilter.cpp dsp/InterpolatedIIRFilter.h
    dsp/LanePair.h
    dsp/NonFinite.h
    dsp/NyquistGuard.h
    dsp/Relaxed.h
    dsp/StageHelpers.cpp dsp/StageHelpers.h
    dsp/TransformerStages.cpp dsp/TransformerStages.h
    dsp/VectorMath.cpp dsp/VectorMath.h dsp/VectorMathAvx2.cpp dsp/VectorMathKernels.h
    dsp/XVKEffect.h
    dsp/XVKHum.cpp dsp/XVKHum.h
    modules/preamp/VantorDornFilters.cpp modules/preamp/VantorDornFilters.h
    modules/compressor/VantorPelkCircuit.cpp modules/compressor/VantorPelkCircuit.h
    modules/compressor/VantorPelkCompression.cpp modules/compressor/VantorPelkCompression.h
    modules/compressor/VantorPelkLoopObserver.h
    modules/compressor/VantorPelkPlainSolver.cpp modules/compressor/VantorPelkPlainSolver.h
    modules/compressor/VantorPelkSse2Solver.cpp
    modules/eq/VantorCUVOFilters.cpp modules/eq/VantorCUVOFilters.h)

set(TRIVANTA_PROCESSOR_SOURCES
    shell/ChannelStripAudioProcessor.cpp shell/ChannelStripAudioProcessor.h
    shell/ChannelStripParameter.cpp shell/ChannelStripParameter.h
    shell/ModuleOrder.h
    shell/ParameterMap.h
    modules/ExactHostValue.h
    modules/FactoryPrograms.h
    modules/ModuleProcessor.cpp modules/ModuleProcessor.h
    modules/ParameterText.cpp modules/ParameterText.h
    modules/StateBlob.cpp modules/StateBlob.h
    modules/XmlInput.cpp modules/XmlInput.h
    modules/preamp/Dorn500AudioProcessor.cpp modules/preamp/Dorn500AudioProcessor.h
    modules/compressor/PelkAudioProcessor.cpp modules/compressor/PelkAudioProcessor.h
    modules/eq/CuvoSettings.h
    modules/eq/VantorCuvoAudioProcessor.cpp modules/eq/VantorCuvoAudioProcessor.h)

set(TRIVANTA_EDITOR_SOURCES
    editor/Artwork.cpp editor/Artwork.h
    editor/ChannelStripAudioProcessorEditor.cpp editor/ChannelStripAudioProcessorEditor.h
    editor/ChannelStripUI.cpp editor/ChannelStripUI.h
    editor/EditorLayout.h
    editor/EditorScale.cpp editor/EditorScale.h
    editor/KeyboardFocus.h
    editor/KnobTaper.h
    editor/ModuleEdits.cpp editor/ModuleEdits.h
    editor/ModulePanel.cpp editor/ModulePanel.h
    editor/PanelLayout.h
    editor/ValueReadout.cpp editor/ValueReadout.h
    editor/VantorWidgets.cpp editor/VantorWidgets.h
    editor/VersionCheck.cpp editor/VersionCheck.h
    modules/preamp/DornLayout.h modules/preamp/DornUI.cpp modules/preamp/DornUI.h
    modules/compressor/PelkLayout.h modules/compressor/PelkUI.cpp modules/compressor/PelkUI.h
    modules/eq/CuvoLayout.h modules/eq/CUVOUI.cpp modules/eq/CUVOUI.h)

foreach(layer DSP PROCESSOR EDITOR)
    list(TRANSFORM TRIVANTA_${layer}_SOURCES PREPEND "${TRIVANTA_SOURCE_DIR}/")
endforeach()

# Every file under source/ belongs to exactly one layer or is a format entry
# point, so a new file cannot slip past the layer check.
file(GLOB_RECURSE trivanta_all_sources CONFIGURE_DEPENDS
    "${TRIVANTA_SOURCE_DIR}/*.cpp" "${TRIVANTA_SOURCE_DIR}/*.h")
list(FILTER trivanta_all_sources EXCLUDE REGEX "/source/shell/formats/")
list(REMOVE_ITEM trivanta_all_sources
    ${TRIVANTA_DSP_SOURCES} ${TRIVANTA_PROCESSOR_SOURCES} ${TRIVANTA_EDITOR_SOURCES})
if(trivanta_all_sources)
    message(FATAL_ERROR "Not in any layer (cmake/Layers.cmake): ${trivanta_all_sources}")
endif()

# ---- JUCE ----------------------------------------------------------------

# The release's date as JUCE's compilation date (cmake/Toolchain.cmake), in
# every library that compiles JUCE's core.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" PROPERTIES
    COMPILE_OPTIONS -Wno-builtin-macro-redefined
    COMPILE_DEFINITIONS "__DATE__=\"${TRIVANTA_COMPILE_DATE}\";__TIME__=\"${TRIVANTA_COMPILE_TIME}\"")

add_library(trivanta_juce STATIC)
target_link_libraries(trivanta_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        PkgConfig::TRIVANTA_SYSTEM_LIBS
        juce::juce_recommended_config_flags)
target_compile_definitions(trivanta_juce PUBLIC ${TRIVANTA_PLUGIN_DEFINITIONS})
# Users of the library see the modules' headers and settings, not their sources.
target_include_directories(trivanta_juce INTERFACE $<TARGET_PROPERTY:trivanta_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(trivanta_juce INTERFACE $<TARGET_PROPERTY:trivanta_juce,COMPILE_DEFINITIONS>)

add_library(trivanta_juce_audio STATIC)
target_link_libraries(trivanta_juce_audio
    PRIVATE
        juce::juce_audio_basics
    PUBLIC
        PkgConfig::TRIVANTA_SYSTEM_LIBS
        juce::juce_recommended_config_flags)
target_compile_definitions(trivanta_juce_audio PRIVATE JUCE_STANDALONE_APPLICATION=1 ${TRIVANTA_JUCE_OPTIONS})

# What the DSP compiles against: the headers of the modules it may use.
add_library(trivanta_juce_audio_headers INTERFACE)
target_include_directories(trivanta_juce_audio_headers INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(trivanta_juce_audio_headers INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(trivanta_juce_audio_headers INTERFACE juce::juce_recommended_config_flags)

# ... and the processors and the editor: every module, with the plug-in's settings.
add_library(trivanta_juce_headers INTERFACE)
target_include_directories(trivanta_juce_headers INTERFACE $<TARGET_PROPERTY:trivanta_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(trivanta_juce_headers INTERFACE $<TARGET_PROPERTY:trivanta_juce,COMPILE_DEFINITIONS>)
target_link_libraries(trivanta_juce_headers INTERFACE juce::juce_recommended_config_flags)

# Everything that goes into a plug-in binary is built as juce_add_plugin
# builds its shared code: position-independent, symbols hidden.
set(TRIVANTA_BINARY_PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
set_target_properties(trivanta_juce trivanta_juce_audio PROPERTIES ${TRIVANTA_BINARY_PROPERTIES})

# ---- Our layers --------------------------------------------------------------

function(trivanta_add_layer target layer)
    add_library(${target} STATIC ${TRIVANTA_${layer}_SOURCES})
    target_include_directories(${target} PUBLIC "${TRIVANTA_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE trivanta_warnings)
    set_target_properties(${target} PROPERTIES ${TRIVANTA_BINARY_PROPERTIES})

    # The include check runs whenever a file of the layer changes.
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/layers/${target}.checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -DLAYER=${layer} -DSOURCE_DIR=${TRIVANTA_SOURCE_DIR}
                "-DLAYERS_FILE=${CMAKE_CURRENT_BINARY_DIR}/layers/files.cmake"
                -P "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${TRIVANTA_${layer}_SOURCES} "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
                "${CMAKE_CURRENT_BINARY_DIR}/layers/files.cmake"
        COMMENT "Checking the includes of ${target}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_includes)
endfunction()

file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/layers/files.cmake.in"
    "set(TRIVANTA_DSP_SOURCES \"${TRIVANTA_DSP_SOURCES}\")\n"
    "set(TRIVANTA_PROCESSOR_SOURCES \"${TRIVANTA_PROCESSOR_SOURCES}\")\n"
    "set(TRIVANTA_EDITOR_SOURCES \"${TRIVANTA_EDITOR_SOURCES}\")\n")
configure_file("${CMAKE_CURRENT_BINARY_DIR}/layers/files.cmake.in"
               "${CMAKE_CURRENT_BINARY_DIR}/layers/files.cmake" COPYONLY)

trivanta_add_layer(trivanta_dsp DSP)
target_link_libraries(trivanta_dsp PUBLIC trivanta_juce_audio_headers)
include(cmake/VectorMath.cmake)

trivanta_add_layer(trivanta_processors PROCESSOR)
target_link_libraries(trivanta_processors PUBLIC trivanta_dsp trivanta_juce_headers)

include(cmake/Artwork.cmake)
trivanta_add_layer(trivanta_editor EDITOR)
target_link_libraries(trivanta_editor PUBLIC trivanta_processors PRIVATE TrivantaArtwork)
set_source_files_properties("${TRIVANTA_SOURCE_DIR}/editor/VersionCheck.cpp" PROPERTIES
    COMPILE_DEFINITIONS "TRIVANTA_VERSION_DOCUMENT=\"${TRIVANTA_VERSION_DOCUMENT}\"")

# The processor's window and the plug-in's entry point, put together above
# the editor (source/shell/formats/PluginEntry.cpp). Its object is linked
# straight into every binary that runs the whole plug-in, so that a static
# link finds createEditor() however the libraries are ordered.
add_library(trivanta_plugin_entry OBJECT "${TRIVANTA_SOURCE_DIR}/shell/formats/PluginEntry.cpp")
target_link_libraries(trivanta_plugin_entry PRIVATE trivanta_editor trivanta_warnings)
set_target_properties(trivanta_plugin_entry PROPERTIES ${TRIVANTA_BINARY_PROPERTIES})

# What tests, benchmarks and tools link to run the whole plug-in in-process.
add_library(trivanta_plugin INTERFACE)
target_link_libraries(trivanta_plugin INTERFACE trivanta_editor trivanta_juce)
target_sources(trivanta_plugin INTERFACE $<TARGET_OBJECTS:trivanta_plugin_entry>)

# What runs the DSP alone: no GUI, no display.
add_library(trivanta_dsp_only INTERFACE)
target_link_libraries(trivanta_dsp_only INTERFACE trivanta_dsp trivanta_juce_audio)
