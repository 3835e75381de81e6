/*
 * Times the preamp's filters two ways: the filter stage alone, driven channel by channel, and the
 * whole processor with matching EQ, low-pass and high-pass settings. Both run with analog off and
 * on. As with the EQ, the source is a single 512-sample stereo noise block, so every iteration
 * reprocesses the same input.
 */
#include "modules/preamp/Dorn500AudioProcessor.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

namespace
{
    using bench::block;
    using bench::rate;
    constexpr int numChannels = 2;

    juce::AudioBuffer<float> noiseBlock() { return bench::noise (numChannels, block, 0.25f, 42); }

    void BM_PreampFilters (benchmark::State& state)
    {
        VantorDorn::VantorDornFilters filters;
        filters.reserveScratch (block);
        filters.prepare (rate, numChannels);
        filters.setHighBoost (1, 0.6);
        filters.setLowBoost (1, 0.6);
        filters.setLowPass (12000.0, 6);
        filters.setHighPass (40.0, 3);
        // The chained assignment switches on the EQ, low-pass and high-pass sections together, so
        // every configured filter actually runs.
        filters.eqOn = filters.lowPassOn = filters.highPassOn = true;
        filters.analog = state.range (0) != 0;

        bench::runFrames (state, noiseBlock(), [&] (juce::AudioBuffer<float>& work)
        {
            // processChannel handles one channel per call and is given the channel's index along
            // with its samples.
            for (int ch = 0; ch < numChannels; ++ch)
                filters.processChannel (work.getWritePointer (ch), work.getNumSamples(), ch);
        });
    }

    void BM_PreampModule (benchmark::State& state)
    {
        using P = VantorDorn::Dorn500AudioProcessor;
        P module;
        module.setPlayConfigDetails (numChannels, numChannels, rate, block);
        module.prepareToPlay (rate, block);

        // Parameters take normalized values from 0 to 1, set after prepareToPlay; the three on
        // switches are set to 1 so both pass filters are engaged.
        module.setParameter (P::hiBoostIndex, 0.6f);
        module.setParameter (P::lowBoostIndex, 0.6f);
        module.setParameter (P::lpIndex, 0.9f);
        module.setParameter (P::lpSlopeIndex, 1.0f);
        module.setParameter (P::lpOnIndex, 1.0f);
        module.setParameter (P::hpIndex, 0.1f);
        module.setParameter (P::hpSlopeIndex, 0.5f);
        module.setParameter (P::hpOnIndex, 1.0f);
        module.setParameter (P::analogIndex, state.range (0) != 0 ? 1.0f : 0.0f);

        juce::MidiBuffer midi;
        bench::runFrames (state, noiseBlock(), [&] (juce::AudioBuffer<float>& work) { module.processBlock (work, midi); });
    }
} // namespace

BENCHMARK (BM_PreampFilters)->ArgName ("analog")->Arg (0)->Arg (1);
BENCHMARK (BM_PreampModule)->ArgName ("analog")->Arg (0)->Arg (1);
