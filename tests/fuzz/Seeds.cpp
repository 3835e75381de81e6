// Writes the state fuzzer's seed corpus: real saved states of the strip and
// of each module (every factory program, a fresh instance, scrambled values
// and JUCE's own spelling of an element), each behind the byte that picks
// its target.
//
//   trivanta_fuzz_seeds DIR

#include "FuzzTargets.h"

#include <iostream>

namespace
{
    void writeSeed (const juce::File& folder, int target, const juce::String& name, const juce::MemoryBlock& state)
    {
        juce::MemoryBlock seed;
        seed.append (&target, 1); // little-endian: the low byte picks the target
        seed.append (state.getData(), state.getSize());

        const auto file = folder.getChildFile ("t" + juce::String (target) + "-" + name);
        if (! file.replaceWithData (seed.getData(), seed.getSize()))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: trivanta_fuzz_seeds DIR\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }

    try
    {
        for (int t = 0; t < fuzztargets::count; ++t)
        {
            juce::MemoryBlock state;
            auto processor = fuzztargets::create (t);
            processor->getStateInformation (state);
            writeSeed (folder, t, "fresh", state);

            for (int program = 0; program < processor->getNumPrograms(); ++program)
            {
                auto p = fuzztargets::create (t);
                p->setCurrentProgram (program);
                if (auto* strip = dynamic_cast<trivanta::ChannelStripAudioProcessor*> (p.get()))
                    strip->applyProgram (program); // past the guard time of a fresh strip
                p->getStateInformation (state);
                writeSeed (folder, t, "program" + juce::String (program), state);
            }

            juce::Random random (t + 40);
            for (auto* parameter : processor->getParameters())
                parameter->setValue (random.nextFloat());
            processor->getStateInformation (state);
            writeSeed (folder, t, "scrambled", state);

            // JUCE's writer: an XML declaration and its own number format.
            if (auto element = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
            {
                juce::AudioProcessor::copyXmlToBinary (*element, state);
                writeSeed (folder, t, "juce", state);
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
