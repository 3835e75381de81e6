# The plug-in: the format wrappers on the layers of our own code
# (cmake/Layers.cmake).

if(WIN32)
    # The Windows product is one 64-bit DLL per host interface.
    set(TRIVANTA_FORMATS VST VST3)
else()
    set(TRIVANTA_FORMATS VST VST3 LV2 Standalone)
endif()

# VST2 builds against Debian's clean-room fst headers, through the small shims
# in source/shell/formats (which also hold the bank-chunk header the VST3
# wrapper needs to replace the VST2 build).
juce_set_vst2_sdk_path("${CMAKE_SOURCE_DIR}/source/shell/formats")

if(TRIVANTA_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${TRIVANTA_AAX_SDK_PATH}")
    list(APPEND TRIVANTA_FORMATS AAX)
endif()

set(TRIVANTA_WEBSITE "https://vantoraudio.com")
# The plug-in's LV2 identity; it must never change once released. The host
# tools look the plug-in up by it too.
set(TRIVANTA_LV2_URI "${TRIVANTA_WEBSITE}/plugins/trivanta")
# The one document the editor fetches, once per window, to learn the current
# version. A development build may point it at a local address so that trying
# the window out never reaches the internet.
set(TRIVANTA_VERSION_DOCUMENT "${TRIVANTA_WEBSITE}/updates/versions.xml" CACHE STRING
    "Address of the version document the editor fetches")

juce_add_plugin(Trivanta
    PRODUCT_NAME "Trivanta"
    DESCRIPTION "Vantor Trivanta"
    COMPANY_NAME "Vantor"
    COMPANY_WEBSITE "${TRIVANTA_WEBSITE}"
    COMPANY_EMAIL "support@vantoraudio.com"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE Qvtx
    PLUGIN_CODE Tvq1
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    VST2_CATEGORY kPlugCategEffect
    AAX_IDENTIFIER com.vantoraudio.trivanta
    # JUCE turns these names (without the AAX_ prefix) into the category bits.
    AAX_CATEGORY ePlugInCategory_EQ ePlugInCategory_Dynamics
    DISABLE_AAX_MULTI_MONO TRUE
    LV2URI "${TRIVANTA_LV2_URI}"
    FORMATS ${TRIVANTA_FORMATS})

# Our own settings for JUCE, for the wrappers as well as the shared code.
set(TRIVANTA_PLUGIN_OWN_DEFINITIONS
    # Debian's JUCE drops the LV2URI argument.
    JucePlugin_LV2URI="${TRIVANTA_LV2_URI}"
    ${TRIVANTA_JUCE_OPTIONS}
    # Host parameter indices, and VST3 parameter IDs, equal the global index,
    # so a session saved with one format opens with another.
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
    "JucePlugin_PreferredChannelConfigurations={2,2},{1,1}")
# JUCE's settings for this plug-in (its name, codes, formats) as
# juce_add_plugin gave them to the shared-code target, with ours: JUCE's
# modules and our code are compiled with them all, as when they were one target.
get_target_property(TRIVANTA_PLUGIN_DEFINITIONS Trivanta COMPILE_DEFINITIONS)
list(APPEND TRIVANTA_PLUGIN_DEFINITIONS ${TRIVANTA_PLUGIN_OWN_DEFINITIONS})

include(cmake/Layers.cmake)

# The shared-code target the format wrappers link: JUCE's plug-in client code
# and the entry point that puts the processor and its window together.
target_sources(Trivanta PRIVATE "${CMAKE_SOURCE_DIR}/source/shell/formats/PluginEntry.cpp")
target_compile_definitions(Trivanta PUBLIC ${TRIVANTA_PLUGIN_OWN_DEFINITIONS})
target_link_libraries(Trivanta
    PRIVATE
        trivanta_warnings
        trivanta_editor
        trivanta_juce
    PUBLIC
        PkgConfig::TRIVANTA_SYSTEM_LIBS
        juce::juce_recommended_config_flags)
set_target_properties(Trivanta PROPERTIES POSITION_INDEPENDENT_CODE ON)

if(NOT WIN32)
    # The Linux VST2 enters through our own VSTPluginMain (LinuxVst2Entry.cpp),
    # which wraps JUCE's, renamed here.
    target_sources(Trivanta_VST PRIVATE "${CMAKE_SOURCE_DIR}/source/shell/formats/LinuxVst2Entry.cpp")
    # fst's notes to its own authors
    set_source_files_properties("${CMAKE_SOURCE_DIR}/source/shell/formats/LinuxVst2Entry.cpp" PROPERTIES COMPILE_OPTIONS -Wno-cpp)
    set_property(SOURCE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp"
                 TARGET_DIRECTORY Trivanta_VST
                 APPEND PROPERTY COMPILE_DEFINITIONS VSTPluginMain=trivantaJuceVSTPluginMain)
endif()

if(WIN32)
    # The version resource every Windows DLL of the product carries.
    get_target_property(TRIVANTA_COMPANY_NAME Trivanta JUCE_COMPANY_NAME)
    configure_file("${CMAKE_SOURCE_DIR}/resources/windows/Version.rc.in"
                   "${CMAKE_BINARY_DIR}/resources/Version.rc" @ONLY)
    foreach(format_target Trivanta_VST Trivanta_VST3)
        target_sources(${format_target} PRIVATE "${CMAKE_BINARY_DIR}/resources/Version.rc")
    endforeach()

    # JUCE names the VST3 module itself; the VST2 DLL must not get mingw's "lib".
    set_target_properties(Trivanta_VST PROPERTIES PREFIX "")
endif()
