#pragma once

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace bench
{

/** The sample rate and block size the benchmarks run at unless they vary them. */
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Reports the cost of processing `frames` frames at `sampleRate`: the CPU time
    per frame ("per_frame", printed as a time) and how many seconds of audio
    one second of processing handles ("xRealtime"). */
inline void reportFrames (benchmark::State& state, double frames, double sampleRate)
{
    state.SetItemsProcessed ((std::int64_t) frames);
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["xRealtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

/** Uniform white noise in [-peak, peak], channel after channel from one seeded
    generator. */
inline juce::AudioBuffer<float> noise (int channels, int numSamples, float peak, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, peak * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** Copies block after block of source into a work buffer, runs process on it
    and reports ns per frame and the real-time factor. The source is replayed
    from its start once fewer than blockSize samples are left. */
template <typename Process>
void runFrames (benchmark::State& state, const juce::AudioBuffer<float>& source, int blockSize, double sampleRate,
                Process&& process)
{
    juce::AudioBuffer<float> work (source.getNumChannels(), blockSize);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < source.getNumChannels(); ++c)
            work.copyFrom (c, 0, source, c, position, blockSize);

        process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();

        position += blockSize;
        if (position + blockSize > source.getNumSamples())
            position = 0;
    }

    reportFrames (state, (double) state.iterations() * blockSize, sampleRate);
}

/** runFrames at the default rate and block size. */
template <typename Process>
void runFrames (benchmark::State& state, const juce::AudioBuffer<float>& source, Process&& process)
{
    runFrames (state, source, block, rate, std::forward<Process> (process));
}

} // namespace bench
