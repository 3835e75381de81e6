// Every module with quicker forms held to bounds (the preamp's vector soft
// clipper and tanh, the compressor's fast solve, the one-division curve of the
// compressor's and EQ's transformers) against its plain form, by
// band, beside what the plain form itself does when one input sample in a
// hundred moves by one ulp: every factory program, analog on, noise seeded,
// at three rates, mono and stereo, over long programme of every kind.

#include "ModuleHarness.h"
#include "SensitivityBounds.h"
#include "TestSignals.h"

#include "dsp/VectorMath.h"
#include "modules/FactoryPrograms.h"
#include "modules/compressor/PelkAudioProcessor.h"
#include "modules/eq/VantorCuvoAudioProcessor.h"
#include "modules/preamp/Dorn500AudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>
#include <tuple>

namespace
{
    /** A module in a factory program, analog on, noise seeded; usePlainForm
        (module, plain) picks the form. */
    template <typename Module, typename UsePlainForm>
    sensitivity::Run runner (double rate, int program, int analogParameter, UsePlainForm usePlainForm)
    {
        return [=] (bool plain, juce::AudioBuffer<float>& buffer)
        {
            Module module;
            const int channels = buffer.getNumChannels();
            module.setPlayConfigDetails (channels, channels, rate, 512);
            module.prepareToPlay (rate, 512);
            module.setCurrentProgram (program);
            module.setParameter (analogParameter, 1.0f);
            module.seedAnalogNoise (77);
            usePlainForm (module, plain);
            moduleharness::runInBlocks (module, buffer, 512);
        };
    }

    using VantorDorn::Dorn500AudioProcessor;
    using VantorPelk::PelkAudioProcessor;
    using VantorCUVO::VantorCuvoAudioProcessor;

    struct ModuleKind
    {
        const char* name;
        sensitivity::Run (*make) (double rate, int program);
    };

    const ModuleKind modules[] {
        { "preamp", [] (double rate, int program)
          {
              return runner<Dorn500AudioProcessor> (rate, program, Dorn500AudioProcessor::analogIndex,
                                                    [] (Dorn500AudioProcessor& m, bool plain) { m.setPlainForm (plain); });
          } },
        { "compressor", [] (double rate, int program)
          {
              return runner<PelkAudioProcessor> (rate, program, PelkAudioProcessor::analogOnParam,
                                                 [] (PelkAudioProcessor& m, bool plain) { m.setPlainForm (plain); });
          } },
        { "eq", [] (double rate, int program)
          {
              return runner<VantorCuvoAudioProcessor> (rate, program, VantorCuvoAudioProcessor::analogParam,
                                                       [] (VantorCuvoAudioProcessor& m, bool plain) { m.setPlainForm (plain); });
          } },
    };
} // namespace

class ModuleBounds : public testing::TestWithParam<std::tuple<int, double, int>> {};

TEST_P (ModuleBounds, QuickFormsStayWithinThePlainFormsOwnSensitivity)
{
    const auto [kind, rate, channels] = GetParam();
    const auto& module = modules[kind];
    const auto input = testsignals::programmeBuffer (rate, channels);

    // Worst over the programs, per band, relative to the band's own output.
    double quickDb[sensitivity::numBands], nudgedDb[sensitivity::numBands];
    std::fill (std::begin (quickDb), std::end (quickDb), -1000.0);
    std::fill (std::begin (nudgedDb), std::end (nudgedDb), -1000.0);
    double worstMargin = -1000.0, worstLevel = 0.0, worstNudgedLevel = 0.0, worstLevelHz = 0.0;

    std::vector<sensitivity::Measurement> measurements;

    for (int program = 0; program < trivanta::numFactoryPrograms; ++program)
    {
        const auto m = sensitivity::measure (module.make (rate, program), input, rate);
        sensitivity::expectWithinSensitivity (m, std::string (module.name) + ", program " + std::to_string (program));
        measurements.push_back (m);

        for (int b = 0; b < sensitivity::numBands; ++b)
        {
            quickDb[b] = std::max (quickDb[b], sensitivity::decibels (m.quick[b], m.output[b]));
            nudgedDb[b] = std::max (nudgedDb[b], sensitivity::decibels (m.nudged[b], m.output[b]));
        }
        worstMargin = std::max (worstMargin, sensitivity::worstMarginDb (m));
        if (m.worstLevelDb > worstLevel)
        {
            worstLevel = m.worstLevelDb;
            worstLevelHz = m.worstLevelHz;
        }
        worstNudgedLevel = std::max (worstNudgedLevel, m.worstNudgedLevelDb);
    }

    sensitivity::expectThirdOctavesWithinSensitivity (measurements, module.name);

    // The figures behind the bound, for the record (dB of each band's output, worst program).
    std::printf ("%-10s %6.0f Hz %d ch (%s): worst band margin %+.1f dB; third octaves: quick %.4f dB (at %.0f Hz), one-ulp nudge %.4f dB\n",
                 module.name, rate, channels, xvk::vectormath::instructionSetName(), worstMargin, worstLevel, worstLevelHz, worstNudgedLevel);
    for (int b = 0; b < sensitivity::numBands; ++b)
        std::printf ("    %-13s quick %7.1f dB   one-ulp nudge %7.1f dB\n", sensitivity::bands[b].name, quickDb[b], nudgedDb[b]);
}

INSTANTIATE_TEST_SUITE_P (EveryModule, ModuleBounds,
                          testing::Combine (testing::Values (0, 1, 2), testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 2)),
                          [] (const auto& test)
                          {
                              return std::string (modules[std::get<0> (test.param)].name) + "_" + std::to_string ((int) std::get<1> (test.param))
                                     + "_" + std::to_string (std::get<2> (test.param)) + "ch";
                          });
