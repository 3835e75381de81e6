# cmake -DLAYER=DSP|PROCESSOR|EDITOR -DSOURCE_DIR=... -DLAYERS_FILE=... -P CheckLayers.cmake
#
# Fails when a file of the layer includes one of our headers from a layer
# above it, or a JUCE module its layer may not use (cmake/Layers.cmake).

cmake_minimum_required(VERSION 3.22)

include("${LAYERS_FILE}")

if(LAYER STREQUAL "DSP")
    set(reachable ${TRIVANTA_DSP_SOURCES})
    set(juce_modules juce_core juce_audio_basics)
elseif(LAYER STREQUAL "PROCESSOR")
    set(reachable ${TRIVANTA_DSP_SOURCES} ${TRIVANTA_PROCESSOR_SOURCES})
    set(juce_modules juce_core juce_events juce_data_structures juce_audio_basics
                     juce_audio_formats juce_audio_processors juce_dsp)
elseif(LAYER STREQUAL "EDITOR")
    set(reachable ${TRIVANTA_DSP_SOURCES} ${TRIVANTA_PROCESSOR_SOURCES} ${TRIVANTA_EDITOR_SOURCES})
    set(juce_modules "*")
else()
    message(FATAL_ERROR "unknown layer '${LAYER}'")
endif()

set(faults "")
foreach(file IN LISTS TRIVANTA_${LAYER}_SOURCES)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(dir "${file}" DIRECTORY)
    foreach(line IN LISTS includes)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(name "${CMAKE_MATCH_1}")
            get_filename_component(beside "${dir}/${name}" ABSOLUTE)
            get_filename_component(rooted "${SOURCE_DIR}/${name}" ABSOLUTE)
            if(EXISTS "${beside}")
                set(included "${beside}")
            else()
                set(included "${rooted}")
            endif()
            if(NOT included IN_LIST reachable)
                string(APPEND faults "\n  ${file}: \"${name}\" is not in its layer or below")
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<(juce_[a-z_]+)/" AND NOT juce_modules STREQUAL "*")
            if(NOT CMAKE_MATCH_1 IN_LIST juce_modules)
                string(APPEND faults "\n  ${file}: <${CMAKE_MATCH_1}> is not for this layer")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Layer ${LAYER} reaches above itself:${faults}")
endif()
