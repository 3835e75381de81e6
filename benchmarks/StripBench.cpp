// The whole channel strip as a host runs it: default program, every module's
// analog character on, on noise and on digital silence.

#include "shell/ChannelStripAudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{

using trivanta::ChannelStripAudioProcessor;

/** True when the switch with this identifier exists and is on. */
bool isOn (ChannelStripAudioProcessor& strip, const juce::String& identifier)
{
    for (int i = 0; i < trivanta::parameters::count; ++i)
        if (strip.getParameterIdentifier (i) == identifier)
            return strip.getParameterValue (i) > 0.5f;
    return false;
}

/** Uniform noise with an RMS of -12 dBFS (peak 0.25 * sqrt 3). */
juce::AudioBuffer<float> makeNoise (int channels, int numSamples)
{
    return bench::noise (channels, numSamples, 0.25f * std::sqrt (3.0f), 0x5712);
}

/** Arguments: channels, sample rate, block size, signal (1 noise, 0 silence). */
void BM_Strip (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const int blockSize = (int) state.range (2);
    const bool noise = state.range (3) != 0;

    // A fresh strip has every module's analog character on; this cost is
    // only meaningful if that still holds.
    auto strip = std::make_unique<ChannelStripAudioProcessor>();
    for (const auto* id : { "EQAnalog", "CompAnalogOn", "PreAnalog" })
    {
        if (! isOn (*strip, id))
        {
            state.SkipWithError ((juce::String (id) + " is not on in a fresh strip").toRawUTF8());
            return;
        }
    }

    strip->setPlayConfigDetails (channels, channels, sampleRate, blockSize);
    strip->prepareToPlay (sampleRate, blockSize);

    // One second of source, a whole number of blocks, replayed in a loop.
    const int sourceBlocks = (int) sampleRate / blockSize;
    auto source = makeNoise (channels, sourceBlocks * blockSize);
    if (! noise)
        source.clear();

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // Half a second of noise first, so the compressor has settled and the
    // silence case starts from decaying filter memories, as after a song.
    {
        auto warmUp = makeNoise (channels, blockSize);
        for (int b = 0; b < sourceBlocks / 2; ++b)
        {
            buffer.makeCopyOf (warmUp, true);
            strip->processBlock (buffer, midi);
        }
    }

    bench::runFrames (state, source, blockSize, sampleRate, [&] (juce::AudioBuffer<float>& work) { strip->processBlock (work, midi); });
    state.SetLabel (noise ? "noise -12 dBFS" : "silence");
}

BENCHMARK (BM_Strip)
    ->ArgNames ({ "ch", "rate", "block", "noise" })
    ->ArgsProduct ({ { 2, 1 }, { 44100, 48000, 96000 }, { 64, 512 }, { 1, 0 } })
    ->MinTime (0.25)
    ->Unit (benchmark::kMicrosecond);

} // namespace
