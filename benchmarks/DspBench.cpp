#include "dsp/AnalogPath.h"
#include "dsp/TransformerStages.h"
#include "dsp/VectorMath.h"
#include "dsp/XVKHum.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    /** A steady programme-like signal: two sines at a healthy level inside the modules. */
    std::vector<float> steadySignal()
    {
        std::vector<float> s (bench::block);
        for (int i = 0; i < bench::block; ++i)
        {
            const double t = i / bench::rate;
            s[(size_t) i] = (float) (3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 93.75 * t)
                                     + 1.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t));
        }
        return s;
    }


    /** A transformer on one or two channels (state.range (0)), the way the
        modules run it, on the steady signal (state.range (1) == 1: loud, its
        level filter held at the loud end) or the same 80 dB down (0: quiet,
        the level filter gliding every sample as it does near silence). */
    template <typename Stage>
    void transformer (benchmark::State& state)
    {
        const int numChannels = (int) state.range (0);
        const bool loud = state.range (1) != 0;
        Stage stage;
        stage.prepare (bench::rate, numChannels);
        auto signal = steadySignal();
        if (! loud)
            for (auto& x : signal)
                x *= 1.0e-4f;
        std::vector<std::vector<float>> blocks ((size_t) numChannels, signal);
        std::vector<float*> pointers;
        for (auto& block : blocks)
            pointers.push_back (block.data());

        for (auto _ : state)
        {
            // The signal repeats whole periods, so the stage sees a steady tone.
            for (auto& block : blocks)
                std::copy (signal.begin(), signal.end(), block.begin());

            stage.processChannels (pointers.data(), bench::block);
            benchmark::DoNotOptimize (pointers.data());
        }

        bench::reportFrames (state, (double) state.iterations() * bench::block, bench::rate);
    }

    void humMono (benchmark::State& state)
    {
        xvk::XVKHum hum;
        hum.prepare (bench::rate, 1);
        hum.reserveScratch (bench::block);
        std::vector<float> block (bench::block, 0.0f);

        for (auto _ : state)
        {
            hum.processChannel (block.data(), bench::block, 0);
            benchmark::DoNotOptimize (block.data());
        }

        bench::reportFrames (state, (double) state.iterations() * bench::block, bench::rate);
    }

    /** The preamp's soft limit over a block of the steady signal driven
        into the curve: plain (libm per sample, state.range (0) == 0) or vector. */
    void softLimit (benchmark::State& state)
    {
        const bool plain = state.range (0) == 0;
        auto signal = steadySignal();
        for (auto& x : signal)
            x *= 4.0f;
        std::vector<float> block (signal.size());

        for (auto _ : state)
        {
            std::copy (signal.begin(), signal.end(), block.begin());
            if (plain)
                xvk::softLimitToHeadroom (block.data(), bench::block);
            else
                xvk::vectormath::softLimitToHeadroom (block.data(), bench::block);
            benchmark::DoNotOptimize (block.data());
        }

        bench::reportFrames (state, (double) state.iterations() * bench::block, bench::rate);
        state.SetLabel (plain ? "plain" : xvk::vectormath::instructionSetName());
    }
} // namespace

BENCHMARK_TEMPLATE (transformer, xvk::VantorDornTransfo)->Name ("DspVantorDornTransfo/48k")->ArgNames ({ "ch", "loud" })->ArgsProduct ({ { 1, 2 }, { 1, 0 } });
BENCHMARK_TEMPLATE (transformer, xvk::VantorPelkTransfo)->Name ("DspVantorPelkTransfo/48k")->ArgNames ({ "ch", "loud" })->ArgsProduct ({ { 1, 2 }, { 1, 0 } });
BENCHMARK_TEMPLATE (transformer, xvk::VantorCUVOTransfo)->Name ("DspVantorCUVOTransfo/48k")->ArgNames ({ "ch", "loud" })->ArgsProduct ({ { 1, 2 }, { 1, 0 } });
BENCHMARK (humMono)->Name ("DspXVKHum/mono48k");
BENCHMARK (softLimit)->Name ("DspSoftLimit/48k")->ArgName ("vector")->Arg (0)->Arg (1);
