// Writes the state fuzzer's seed corpus: real saved states of the strip and
// of each module (every factory program, a fresh instance, scrambled values
// and JUCE's own spelling of an element), each behind the byte that picks
// its target. With --versions, the version fuzzer's instead: version
// documents as a server might answer.
//
//   trivanta_fuzz_seeds DIR
//   trivanta_fuzz_seeds --versions DIR

#include "FuzzTargets.h"
#include "editor/VersionCheck.h"

#include <iostream>

namespace
{
    void writeFile (const juce::File& file, const void* data, size_t size)
    {
        if (! file.replaceWithData (data, size))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }

    void writeSeed (const juce::File& folder, int target, const juce::String& name, const juce::MemoryBlock& state)
    {
        juce::MemoryBlock seed;
        seed.append (&target, 1); // little-endian: the low byte picks the target
        seed.append (state.getData(), state.getSize());

        writeFile (folder.getChildFile ("t" + juce::String (target) + "-" + name), seed.getData(), seed.getSize());
    }

    void writeVersionSeeds (const juce::File& folder)
    {
        const auto document = [] (const juce::String& version)
        { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Versions><Trivanta>" + version + "</Trivanta><Other>2.4.1</Other></Versions>\n"; };

        const std::pair<const char*, juce::String> documents[] {
            { "running", document (JucePlugin_VersionString) },
            { "other", document ("1.0.6") },
            { "prerelease", document ("1.1.0-rc2") },
            { "spaced", document ("\n    2.0.0\n") },
            { "over-limit", document ("1.0.6") + juce::String::repeatedString (" ", trivanta::VersionCheck::maxDocumentBytes) },
            { "markup", document ("<![CDATA[<b>2.0</b>]]>&lt;i&gt;&#x1b;[31m") },
            { "declaration", "<!DOCTYPE Versions [<!ENTITY v \"1.0.6\">]>\n<Versions><Trivanta>&v;</Trivanta></Versions>\n" },
        };

        for (const auto& [name, text] : documents)
            writeFile (folder.getChildFile (juce::String ("version-") + name + ".xml"), text.toRawUTF8(), text.getNumBytesAsUTF8());

        // UTF-16 with its byte order mark, which the check reads too.
        const auto other = document ("1.0.6");
        juce::MemoryBlock utf16 ("\xff\xfe", 2);
        utf16.append (other.toUTF16().getAddress(), juce::CharPointer_UTF16::getBytesRequiredFor (other.getCharPointer()));
        writeFile (folder.getChildFile ("version-utf16.xml"), utf16.getData(), utf16.getSize());
    }

    void writeStateSeeds (const juce::File& folder)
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
} // namespace

int main (int argc, char** argv)
{
    const bool versions = argc == 3 && juce::String (argv[1]) == "--versions";
    if (argc != 2 && ! versions)
    {
        std::cerr << "usage: trivanta_fuzz_seeds [--versions] DIR\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << argv[argc - 1] << "\n";
        return 1;
    }

    try
    {
        if (versions)
            writeVersionSeeds (folder);
        else
            writeStateSeeds (folder);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
