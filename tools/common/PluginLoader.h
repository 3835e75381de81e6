#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace trivanta::hosting
{

/** The LV2 identity of the plug-in, as hosts look it up. */
inline constexpr const char* lv2Uri = TRIVANTA_LV2_URI;

/** Loads plug-ins the way a host does: JUCE's own format classes, nothing of
    the plug-in's code. */
class PluginLoader
{
public:
    PluginLoader();

    /** Loads a VST3 bundle or a VST2 library from a path, or an LV2 plug-in by
        its URI from the standard LV2 folders. Null with a message on failure. */
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> loadVst2 (const juce::File& library, double sampleRate, int blockSize, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri, double sampleRate, int blockSize, juce::String& error);

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }

private:
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                                     double sampleRate, int blockSize, juce::String& error);

    juce::AudioPluginFormatManager formatManager;
};

/** What a host sees of a loaded instance, as readable lines. */
juce::StringArray describe (juce::AudioPluginInstance& instance);

/** True for parameters a format adds of its own (VST3: the wrapper's bypass
    and program change; LV2: the host's enable switch), not the strip's. */
bool isFormatParameter (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter);

/** The strip's own parameters in index order, without the format's. */
juce::Array<juce::AudioProcessorParameter*> stripParameters (juce::AudioPluginInstance& instance);

/** The instance's saved state. */
juce::MemoryBlock saveState (juce::AudioPluginInstance& instance);

/** Whether the instance accepts the same channel count in and out. */
bool supportsLayout (juce::AudioPluginInstance& instance, int numChannels);

} // namespace trivanta::hosting
