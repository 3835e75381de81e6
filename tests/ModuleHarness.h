#pragma once

// Driving a whole audio processor the way a host does, for the module and
// strip tests.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string>

namespace moduleharness
{

/** Runs a buffer through a processor in place, in consecutive blocks of
    blockSize samples (the last one shorter). */
inline void runInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }
}

/** The text of a state block: it follows the 8-byte header and ends before
    the terminating zero. */
inline std::string stateText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

/** The text of a processor's saved state. */
inline std::string stateText (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return stateText (block);
}

} // namespace moduleharness
