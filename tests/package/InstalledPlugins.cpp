// Loads installed copies of the plug-in the way a host does (JUCE's hosting
// classes, nothing of the plug-in's own code) and checks what a user's host
// would need: the strip's 62 parameters, the version of this build (where the
// format carries one), and one block of stereo audio processed into finite
// sound.
//
//   trivanta_installed_plugins [--vst3 BUNDLE] [--vst2 LIBRARY] [--lv2]
//
// --lv2 looks the plug-in up by its URI where LV2 hosts look (~/.lv2,
// /usr/lib/lv2, /usr/local/lib/lv2). Prints one line per format; exits with 1
// when any of them fails.

#include "PluginLoader.h"

#include <cmath>
#include <iostream>

namespace
{
    constexpr int stripParameterCount = 62;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** What is wrong with a loaded instance, or nothing. */
    juce::String problemWith (juce::AudioPluginInstance& plugin)
    {
        using namespace trivanta::hosting;

        const auto parameters = stripParameters (plugin).size();
        if (parameters != stripParameterCount)
            return juce::String (parameters) + " parameters, not " + juce::String (stripParameterCount);

        // VST2 carries the version as four numbers; JUCE's LV2 host reads none.
        const auto version = plugin.getPluginDescription().version;
        if (version.isNotEmpty() && version != TRIVANTA_VERSION && version != TRIVANTA_VERSION ".0")
            return "version " + version + ", not " + TRIVANTA_VERSION;

        if (! supportsLayout (plugin, 2))
            return "no stereo layout";

        // A 1 kHz tone at -12 dBFS through the default program.
        plugin.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (channel, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));
        juce::MidiBuffer midi;
        plugin.processBlock (audio, midi);
        plugin.releaseResources();

        double energy = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = audio.getSample (channel, i);
                if (! std::isfinite (sample))
                    return "a non-finite sample in the processed block";
                energy += (double) sample * sample;
            }

        if (energy == 0.0)
            return "the processed block is silent";
        return {};
    }

    bool check (std::unique_ptr<juce::AudioPluginInstance> plugin, const juce::String& what, const juce::String& loadError)
    {
        const auto problem = plugin == nullptr ? "not loaded: " + loadError : problemWith (*plugin);
        if (problem.isNotEmpty())
        {
            std::cout << what << ": FAILED, " << problem << "\n";
            return false;
        }

        std::cout << what << ": " << plugin->getName() << " " << plugin->getPluginDescription().version << ", "
                  << stripParameterCount << " parameters, a block of " << blockSize << " samples processed\n";
        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    trivanta::hosting::PluginLoader loader;
    const auto here = juce::File::getCurrentWorkingDirectory();

    bool ok = true;
    int checked = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        juce::String error;

        if (arg == "--vst3" && i + 1 < argc)
        {
            const auto bundle = here.getChildFile (argv[++i]);
            ok = check (loader.loadVst3 (bundle, sampleRate, blockSize, error), "VST3 " + bundle.getFullPathName(), error) && ok;
        }
        else if (arg == "--vst2" && i + 1 < argc)
        {
            const auto library = here.getChildFile (argv[++i]);
            ok = check (loader.loadVst2 (library, sampleRate, blockSize, error), "VST2 " + library.getFullPathName(), error) && ok;
        }
        else if (arg == "--lv2")
        {
            ok = check (loader.loadLv2 (trivanta::hosting::lv2Uri, sampleRate, blockSize, error),
                        juce::String ("LV2 ") + trivanta::hosting::lv2Uri, error) && ok;
        }
        else
        {
            std::cerr << "usage: trivanta_installed_plugins [--vst3 BUNDLE] [--vst2 LIBRARY] [--lv2]\n";
            return 2;
        }
        ++checked;
    }

    return ok && checked > 0 ? 0 : 1;
}
