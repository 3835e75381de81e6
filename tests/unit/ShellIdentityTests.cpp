#include "ModuleHarness.h"

#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

// The plug-in's settings as the build passes them to every file (tests see the
// same definitions as the library).

// AAX category bits: EQ (1) | Dynamics (2). A category name that JUCE's CMake
// does not know passes through as text and, being a list, also leaves its
// second entry behind as a definition of its own.
static_assert (JucePlugin_AAXCategory == 3, "AAX categories EQ and Dynamics");
static_assert (JucePlugin_AAXDisableMultiMono == 1, "no AAX multi-mono instances");
static_assert (JucePlugin_AAXDisableBypass == 0, "AAX may bypass the plug-in");

#if defined (AAX_ePlugInCategory_Dynamics) || defined (AAX_ePlugInCategory_EQ) \
    || defined (ePlugInCategory_Dynamics) || defined (ePlugInCategory_EQ)
 #error "an AAX category name leaked into the compile definitions"
#endif

TEST (ShellIdentity, StateVersionIsTheBuildVersion)
{
    EXPECT_STREQ (JucePlugin_VersionString, "1.0.5");
    EXPECT_EQ (JucePlugin_VersionCode, 0x10005);

    trivanta::ChannelStripAudioProcessor strip;
    juce::MemoryBlock block;
    strip.getStateInformation (block);
    const auto element = juce::parseXML (juce::String (moduleharness::stateText (block)));
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("Version"), JucePlugin_VersionString);

    strip.getCompressor().getStateInformation (block);
    const auto module = juce::parseXML (juce::String (moduleharness::stateText (block)));
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->getStringAttribute ("Version"), JucePlugin_VersionString);
}
