/*
 * Carries a host job between processes and onto a plug-in. toArguments writes the job as
 * command-line options and parse reads them back into a HostJob. applyJob must run before
 * renderInPlace: it sets the layout, state, program and parameters, and lets a silent block and
 * the message loop pass them to the plug-in. The planar-float readers and writers move audio in
 * and out of renderInPlace as raw files.
 */
#include "HostJob.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace trivanta::hosting
{

juce::StringArray HostJob::toArguments (const juce::String& stateFile) const
{
    juce::StringArray args { "--channels", juce::String (numChannels),
                             "--rate", juce::String (sampleRate),
                             "--block", juce::String (blockSize) };

    if (stateFile.isNotEmpty())
        args.addArray (juce::StringArray { "--state-in", stateFile });

    if (program >= 0)
        args.addArray (juce::StringArray { "--program", juce::String (program) });

    // Nine significant digits bring every float back exactly.
    for (const auto& [index, value] : parameters)
    {
        char text[32];
        // With index 3 and value 0.1f this gives "3=0.100000001".
        std::snprintf (text, sizeof (text), "%d=%.9g", index, (double) value);
        args.addArray (juce::StringArray { "--set", text });
    }

    return args;
}

juce::String HostJob::parse (const juce::StringArray& args, int& index)
{
    // Advances the caller's index in place. On success it stops at the first unknown option or at
    // the end, so the caller can go on reading its own options from there.
    for (; index < args.size(); ++index)
    {
        const auto& option = args[index];
        const bool known = option == "--channels" || option == "--rate" || option == "--block"
                           || option == "--state-in" || option == "--program" || option == "--set";
        if (! known)
            break;

        // An option given as the last argument has no value, so it is an error rather than being
        // skipped.
        if (index + 1 >= args.size())
            return "missing value after " + option;

        const auto value = args[++index];

        if (option == "--channels")
            numChannels = value.getIntValue();
        else if (option == "--rate")
            sampleRate = value.getDoubleValue();
        else if (option == "--block")
            blockSize = value.getIntValue();
        else if (option == "--program")
            program = value.getIntValue();
        else if (option == "--set")
        {
            // "4=0.5" becomes parameter 4 set to 0.5. Text after the first '=' is read as a float.
            if (! value.containsChar ('='))
                return "--set wants INDEX=VALUE, not " + value;
            const auto number = value.fromFirstOccurrenceOf ("=", false, false);
            parameters.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).getIntValue(),
                                    std::strtof (number.toRawUTF8(), nullptr) });
        }
        else
        {
            // This branch is --state-in. A relative path resolves against the working directory,
            // and the state is cleared before the file is read.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            state.reset();
            if (! file.loadFileAsData (state))
                return "cannot read " + value;
        }
    }

    // Checked after the loop, so the defaults and the last value given for each option are what
    // count. For example, "--channels 3" fails here.
    if (numChannels < 1 || numChannels > 2 || sampleRate <= 0.0 || blockSize < 1)
        return "channels must be 1 or 2, rate and block positive";

    return {};
}

juce::String applyJob (juce::AudioPluginInstance& plugin, const HostJob& job)
{
    // One channel gives mono and two give stereo. Input and output get the same set.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (job.numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin.setBusesLayout (layout))
        return "the plug-in refuses " + juce::String (job.numChannels) + " channels";

    // Restoring state comes first, so the program and the parameter values that follow override
    // it.
    if (! job.state.isEmpty())
        plugin.setStateInformation (job.state.getData(), (int) job.state.getSize());

    if (job.program >= 0)
    {
        // The strip ignores host program changes for 500 ms after a restore.
        std::this_thread::sleep_for (std::chrono::milliseconds (520));
        plugin.setCurrentProgram (job.program);
    }

    const auto params = stripParameters (plugin);
    for (const auto& [index, value] : job.parameters)
    {
        // An out-of-range index ends the job, but parameters set before it keep their new values.
        if (! juce::isPositiveAndBelow (index, params.size()))
            return "no parameter " + juce::String (index);
        params[index]->setValue (value);
    }

    // A VST3 host hands program and parameter changes to the plug-in with the
    // next block it processes, and re-reads the plug-in's values on the message
    // thread afterwards. Rendering prepares the plug-in afresh.
    plugin.prepareToPlay (job.sampleRate, job.blockSize);
    // The silent block has the job's channel count and block size. The dispatch loop afterwards
    // gives the message thread time to re-read the values.
    juce::AudioBuffer<float> silence (job.numChannels, job.blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    plugin.releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return {};
}

void renderInPlace (juce::AudioPluginInstance& plugin, const HostJob& job, juce::AudioBuffer<float>& audio)
{
    plugin.prepareToPlay (job.sampleRate, job.blockSize);

    juce::AudioBuffer<float> block (audio.getNumChannels(), job.blockSize);
    juce::MidiBuffer midi;

    // With 1000 samples and a block size of 512, this processes 512 samples and then 488.
    for (int start = 0; start < audio.getNumSamples(); start += job.blockSize)
    {
        const int n = std::min (job.blockSize, audio.getNumSamples() - start);
        // avoidReallocating keeps the buffer's memory, so only a short final block changes its
        // length.
        block.setSize (audio.getNumChannels(), n, false, false, true);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, n);

        plugin.processBlock (block, midi);
        // Clears any events the plug-in left in the buffer, so they are not fed into the next
        // block.
        midi.clear();

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, start, block, ch, 0, n);
    }

    plugin.releaseResources();
}

bool writePlanarFloats (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryOutputStream out;
    // All samples of channel 0 are written first, then all samples of channel 1.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            out.writeFloat (audio.getSample (ch, i)); // little-endian

    return file.replaceWithData (out.getData(), out.getDataSize());
}

bool readPlanarFloats (const juce::File& file, int numChannels, juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock data;
    // The file must hold whole frames. With 2 channels, 4096 bytes gives 512 samples per channel,
    // and 4098 bytes fails. numChannels is checked first so the divisor cannot be zero.
    if (numChannels < 1 || ! file.loadFileAsData (data) || data.getSize() % (sizeof (float) * (size_t) numChannels) != 0)
        return false;

    const int numSamples = (int) (data.getSize() / (sizeof (float) * (size_t) numChannels));
    audio.setSize (numChannels, numSamples);

    // Reads from the local block without copying it; data outlives the stream.
    juce::MemoryInputStream in (data, false);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, in.readFloat());

    return true;
}

} // namespace trivanta::hosting
