/*
 * Measures the compressor's cost three ways: the engine alone through processChannels, the same
 * engine through processChannelsPlain, and the whole processor with its analog switch off and on.
 * The engine runs get noise multiplied by 7.65 because they skip the processor's scaling into the
 * internal level. The processor run gets unscaled noise and does that scaling itself. In each run
 * the object is configured first, then runFrames copies successive 512-sample blocks of the source
 * into a work buffer and processes them.
 */
#include "modules/compressor/PelkAudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace
{
    using bench::runFrames;

    // Two seconds of stereo white noise at about -12 dBFS peak, in the module's
    // internal scale when scaled is set (what the engine sees inside the module).
    juce::AudioBuffer<float> makeNoise (bool scaled)
    {
        // Two seconds at 48 kHz is 96000 samples per channel. runFrames therefore uses 187 blocks,
        // at positions 0 to 95232; it then returns to 0 because 95744 + 512 > 96000, and the last
        // 256 samples are never used.
        return bench::noise (2, 2 * (int) bench::rate, 0.25f * (scaled ? 7.65f : 1.0f), 12345);
    }

    void setUpEngine (VantorPelk::VantorPelkCompression& engine)
    {
        // The module's defaults: both gains 0.075, slow attack, fast release.
        engine.inputGain = 0.075;
        engine.outputGain = 0.075;
        engine.attackResistance = 97000.0;
        engine.releaseResistance = 255000.0;
        engine.biasTrim = 0.544;
        engine.setRatioMode (0, true);
        engine.link = 0.0;
        // prepare comes after every field above is set, at the bench rate and with two channels to
        // match the stereo noise.
        engine.prepare (bench::rate, 2);
    }
} // namespace

static void CompressorEngine (benchmark::State& state)
{
    const auto noise = makeNoise (true);
    auto engine = std::make_unique<VantorPelk::VantorPelkCompression>();
    setUpEngine (*engine);

    // processChannels takes float**, so the const on the pointer array is cast away; the samples
    // are processed in place in the work buffer.
    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block)
               { engine->processChannels (const_cast<float**> (block.getArrayOfWritePointers()), block.getNumSamples()); });
}
BENCHMARK (CompressorEngine)->Unit (benchmark::kMicrosecond);

static void CompressorEnginePlain (benchmark::State& state)
{
    const auto noise = makeNoise (true);
    auto engine = std::make_unique<VantorPelk::VantorPelkCompression>();
    setUpEngine (*engine);

    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block)
               { engine->processChannelsPlain (const_cast<float**> (block.getArrayOfWritePointers()), block.getNumSamples()); });
}
BENCHMARK (CompressorEnginePlain)->Unit (benchmark::kMicrosecond);

//==============================================================================
static void CompressorModule (benchmark::State& state)
{
    // The argument is 0 or 1, from the Arg list on the registration below.
    const bool analog = state.range (0) != 0;
    const auto noise = makeNoise (false);
    auto module = std::make_unique<VantorPelk::PelkAudioProcessor>();
    module->setPlayConfigDetails (2, 2, bench::rate, bench::block);
    // The analog switch is set before prepareToPlay, so the processor is prepared with the chosen
    // setting already in place.
    module->setParameter (VantorPelk::PelkAudioProcessor::analogOnParam, analog ? 1.0f : 0.0f);
    module->prepareToPlay (bench::rate, bench::block);
    juce::MidiBuffer midi;

    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block) { module->processBlock (block, midi); });
}
BENCHMARK (CompressorModule)->ArgName ("analog")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
