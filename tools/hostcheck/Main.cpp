// Loads the plug-in through JUCE's own hosting classes and prints what a host
// sees of it.
//
//   trivanta-hostcheck [--vst3 BUNDLE] [--vst2 LIBRARY] [--lv2 URI]
//
// Without arguments it checks the copies installed in ~/.vst3, ~/.vst and ~/.lv2.

#include "PluginLoader.h"

#include <iostream>

namespace
{
    int usage (const juce::String& message)
    {
        std::cerr << "trivanta-hostcheck: " << message << "\n"
                  << "usage: trivanta-hostcheck [--vst3 BUNDLE] [--vst2 LIBRARY] [--lv2 URI]\n";
        return 2;
    }

    bool report (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& what, const juce::String& error)
    {
        if (instance == nullptr)
        {
            std::cerr << "trivanta-hostcheck: could not load " << what << ": " << error << "\n";
            return false;
        }

        std::cout << what << "\n";
        for (const auto& line : trivanta::hosting::describe (*instance))
            std::cout << "  " << line << "\n";
        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    auto vst3 = home.getChildFile (".vst3/Trivanta.vst3");
    auto vst2 = home.getChildFile (".vst/Trivanta.so");
    juce::String lv2 = trivanta::hosting::lv2Uri;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if ((arg == "--vst3" || arg == "--vst2" || arg == "--lv2") && i + 1 < argc)
        {
            const juce::String value (argv[++i]);
            if (arg == "--vst3")
                vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--vst2")
                vst2 = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else
                lv2 = value;
        }
        else if (arg == "--help" || arg == "-h")
        {
            usage ("prints what a host sees of the Trivanta plug-ins");
            return 0;
        }
        else
        {
            return usage ("unknown argument '" + arg + "'");
        }
    }

    trivanta::hosting::PluginLoader loader;
    juce::String error;
    bool ok = report (loader.loadVst3 (vst3, 48000.0, 512, error), "VST3 " + vst3.getFullPathName(), error);
    error.clear();
    ok = report (loader.loadVst2 (vst2, 48000.0, 512, error), "VST2 " + vst2.getFullPathName(), error) && ok;
    error.clear();
    ok = report (loader.loadLv2 (lv2, 48000.0, 512, error), "LV2 " + lv2, error) && ok;
    return ok ? 0 : 1;
}
