/*
 * Loads plug-ins through a JUCE AudioPluginFormatManager and answers questions about a loaded
 * instance. The constructor registers JUCE's default formats. loadVst3 and loadVst2 check that the
 * path exists, then all three loaders pass a format name and a path or URI to load. load finds the
 * matching format, lists the plug-in types it reports for that input and instantiates the first
 * one; on any failure it returns null and explains why in error. The free functions use
 * isFormatParameter to keep the bypass parameter and one named "Program" apart from the strip's
 * own parameters, which stripParameters and describe count and list.
 */
#include "PluginLoader.h"

namespace trivanta::hosting
{

PluginLoader::PluginLoader()
{
    // Without this, getFormats() in load is empty and every load ends with the "hosts no" message.
    formatManager.addDefaultFormats();
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    // A VST3 bundle can be a folder, so exists() is used here, while VST2 uses existsAsFile() on
    // its single library file.
    if (! bundle.exists())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return {};
    }

    return load ("VST3", bundle.getFullPathName(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::loadVst2 (const juce::File& library, double sampleRate, int blockSize, juce::String& error)
{
    if (! library.existsAsFile())
    {
        error = "no VST2 library at " + library.getFullPathName();
        return {};
    }

    return load ("VST", library.getFullPathName(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::loadLv2 (const juce::String& uri, double sampleRate, int blockSize, juce::String& error)
{
    // There is no existence check because the URI is an identifier rather than a path, and the LV2
    // format resolves it itself.
    return load ("LV2", uri, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                                               double sampleRate, int blockSize, juce::String& error)
{
    // The format is matched by its exact name ("VST3", "VST" or "LV2"), and the first match
    // decides the outcome; when nothing matches, the loop ends and the message below is returned.
    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() != formatName)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        // A single file can report more than one type, but only the first description is
        // instantiated.
        format->findAllTypesForFile (found, fileOrIdentifier);

        if (found.isEmpty())
        {
            error = formatName + " host found no plug-in in " + fileOrIdentifier;
            return {};
        }

        // On failure createPluginInstance writes its own message into error and returns null.
        return formatManager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    }

    error = "this build hosts no " + formatName + " plug-ins";
    return {};
}

bool supportsLayout (juce::AudioPluginInstance& instance, int numChannels)
{
    // canonicalChannelSet gives mono for 1 and stereo for 2. The layout holds just one input bus
    // and one output bus of that set.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance.checkBusesLayoutSupported (layout);
}

juce::StringArray describe (juce::AudioPluginInstance& instance)
{
    const auto desc = instance.getPluginDescription();
    juce::StringArray layouts;

    // Both, one or neither entry may be added; with neither, the layouts line ends empty.
    if (supportsLayout (instance, 2)) layouts.add ("stereo -> stereo");
    if (supportsLayout (instance, 1)) layouts.add ("mono -> mono");

    juce::StringArray lines;
    lines.add ("format:     " + desc.pluginFormatName);
    lines.add ("name:       " + instance.getName());
    lines.add ("maker:      " + desc.manufacturerName);
    lines.add ("version:    " + desc.version);
    lines.add ("category:   " + desc.category);
    lines.add ("instrument: " + juce::String (desc.isInstrument ? "yes" : "no"));
    lines.add ("layouts:    " + layouts.joinIntoString (", "));
    // Both directions give "in out", output alone gives "out", input alone gives "in " and neither
    // gives "none".
    lines.add ("MIDI:       " + juce::String (instance.acceptsMidi() ? "in " : "") + juce::String (instance.producesMidi() ? "out" : "")
               + juce::String (instance.acceptsMidi() || instance.producesMidi() ? "" : "none"));
    // The format's own parameters are shown apart from the strip's.
    juce::StringArray added;
    for (auto* p : instance.getParameters())
        if (isFormatParameter (instance, *p))
            added.add (p->getName (64));

    // Only the strip's parameters are counted. For example, 20 parameters, two of them the
    // format's, read as 18 followed by those two names in parentheses.
    lines.add ("parameters: " + juce::String (stripParameters (instance).size())
               + (added.isEmpty() ? juce::String() : " (and the format's own: " + added.joinIntoString (", ") + ")"));
    lines.add ("programs:   " + juce::String (instance.getNumPrograms()));
    lines.add ("latency:    " + juce::String (instance.getLatencySamples()) + " samples");
    return lines;
}

bool isFormatParameter (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter)
{
    // The bypass is matched by identity, and if the instance has no bypass parameter only the name
    // test applies. The name must be exactly "Program", so a strip parameter with that name would
    // be left out too.
    return &parameter == instance.getBypassParameter() || parameter.getName (64) == "Program";
}

juce::Array<juce::AudioProcessorParameter*> stripParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    // Keeps the order of getParameters(), so a position here is not the host's parameter index
    // once a format parameter sits earlier.
    for (auto* p : instance.getParameters())
        if (! isFormatParameter (instance, *p))
            result.add (p);
    return result;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    // The plug-in fills the block; it stays empty if the plug-in saves nothing.
    instance.getStateInformation (block);
    return block;
}

} // namespace trivanta::hosting
