#include "modules/compressor/PelkAudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;
    constexpr int benchSeconds = 2;

    // Stereo white noise at about -12 dBFS peak, in the module's internal
    // scale when scaled is set (what the engine sees inside the module).
    juce::AudioBuffer<float> makeNoise (bool scaled)
    {
        const int length = (int) benchRate * benchSeconds;
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (12345);
        const float amplitude = 0.25f * (scaled ? 7.65f : 1.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** Runs block after block of the noise through process, looping over it,
        and reports ns per stereo frame and the real-time factor. */
    template <typename Process>
    void runFrames (benchmark::State& state, const juce::AudioBuffer<float>& source, Process&& process)
    {
        juce::AudioBuffer<float> work (2, benchBlock);
        const int length = source.getNumSamples();
        int position = 0;
        std::int64_t frames = 0;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, source, ch, position, benchBlock);

            process (work);
            benchmark::DoNotOptimize (work.getReadPointer (0));

            frames += benchBlock;
            position = (position + benchBlock) % (length - benchBlock);
        }

        bench::reportFrames (state, (double) frames, benchRate);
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
        engine.prepare (benchRate, 2);
    }
} // namespace

static void CompressorEngine (benchmark::State& state)
{
    const auto noise = makeNoise (true);
    auto engine = std::make_unique<VantorPelk::VantorPelkCompression>();
    setUpEngine (*engine);

    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block)
               { engine->processChannels (const_cast<float**> (block.getArrayOfWritePointers()), block.getNumSamples()); });
}
BENCHMARK (CompressorEngine)->Unit (benchmark::kMicrosecond);

static void CompressorEngineReference (benchmark::State& state)
{
    const auto noise = makeNoise (true);
    auto engine = std::make_unique<VantorPelk::VantorPelkCompression>();
    setUpEngine (*engine);

    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block)
               { engine->processChannelsReference (const_cast<float**> (block.getArrayOfWritePointers()), block.getNumSamples()); });
}
BENCHMARK (CompressorEngineReference)->Unit (benchmark::kMicrosecond);

//==============================================================================
static void CompressorModule (benchmark::State& state)
{
    const bool analog = state.range (0) != 0;
    const auto noise = makeNoise (false);
    auto module = std::make_unique<VantorPelk::PelkAudioProcessor>();
    module->setPlayConfigDetails (2, 2, benchRate, benchBlock);
    module->setParameter (VantorPelk::PelkAudioProcessor::analogOnParam, analog ? 1.0f : 0.0f);
    module->prepareToPlay (benchRate, benchBlock);
    juce::MidiBuffer midi;

    runFrames (state, noise, [&] (juce::AudioBuffer<float>& block) { module->processBlock (block, midi); });
}
BENCHMARK (CompressorModule)->ArgName ("analog")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
