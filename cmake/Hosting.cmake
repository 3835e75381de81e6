# JUCE's own plug-in hosting code, compiled once for every tool and test that
# loads the built plug-ins the way a host does.

add_library(trivanta_hosting STATIC)

# The Windows product has no LV2 plug-in, so its host has no LV2 either.
if(WIN32)
    set(TRIVANTA_HOST_LV2 0)
else()
    set(TRIVANTA_HOST_LV2 1)
endif()

target_link_libraries(trivanta_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_utils
    PUBLIC
        PkgConfig::TRIVANTA_SYSTEM_LIBS
        juce::juce_recommended_config_flags)

target_compile_definitions(trivanta_hosting
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=${TRIVANTA_HOST_LV2}
        JUCE_PLUGINHOST_VST=1
        JUCE_STANDALONE_APPLICATION=1
        ${TRIVANTA_JUCE_OPTIONS})

# VST2 hosting uses the same fst shims as the plug-in's VST2 build.
target_include_directories(trivanta_hosting PUBLIC "${CMAKE_SOURCE_DIR}/source/shell/formats")

target_include_directories(trivanta_hosting INTERFACE $<TARGET_PROPERTY:trivanta_hosting,INCLUDE_DIRECTORIES>)
target_compile_definitions(trivanta_hosting INTERFACE $<TARGET_PROPERTY:trivanta_hosting,COMPILE_DEFINITIONS>)
set_target_properties(trivanta_hosting PROPERTIES POSITION_INDEPENDENT_CODE ON)
