#pragma once

#include "PluginLoader.h"

#include <utility>
#include <vector>

namespace trivanta::hosting
{

/** One piece of host work on a loaded plug-in, described the same way on both
    sides of the Windows checks: the Linux tests run it in-process and hand the
    same job to the Windows host as command-line options (toArguments / parse),
    so both plug-in builds are driven identically. */
struct HostJob
{
    int numChannels = 2;
    double sampleRate = 48000.0;
    int blockSize = 512;

    /** Applied in this order: saved state, program, parameter values. */
    juce::MemoryBlock state;
    int program = -1;
    std::vector<std::pair<int, float>> parameters;

    /** The options that reproduce this job ("--channels 2 --rate 48000 ...").
        The state travels as a file, so its path is given separately. */
    juce::StringArray toArguments (const juce::String& stateFile = {}) const;

    /** Reads options from args[index] on, stopping at the first it does not
        know. Returns an error text, or an empty string. */
    juce::String parse (const juce::StringArray& args, int& index);
};

/** Puts the plug-in into the job's channel layout and settings, and processes
    one silent block so that every format has taken them in. Program changes
    right after creating an instance are ignored, so a program waits out that
    guard first. Returns an error text, or an empty string. */
juce::String applyJob (juce::AudioPluginInstance& plugin, const HostJob& job);

/** Processes audio in place, channel count and block size from the job, after
    prepareToPlay; releases the plug-in afterwards. */
void renderInPlace (juce::AudioPluginInstance& plugin, const HostJob& job, juce::AudioBuffer<float>& audio);

/** Audio as raw little-endian 32-bit floats, channel after channel. */
bool writePlanarFloats (const juce::File& file, const juce::AudioBuffer<float>& audio);
bool readPlanarFloats (const juce::File& file, int numChannels, juce::AudioBuffer<float>& audio);

} // namespace trivanta::hosting
