#include "StageForms.h"
#include "TestSignals.h"

#include "dsp/FloatBiquad.h"
#include "dsp/XVKHum.h"

#include <gtest/gtest.h>

#include <map>

using namespace xvk;

namespace
{
    /** Hum alone: what the generator adds to silence, one channel at a time. */
    std::vector<float> humOf (XVKHum& hum, int numSamples, int blockSize, int channel = 0)
    {
        return testsignals::processInBlocks ([&hum, channel] (float* s, int n) { hum.processChannel (s, n, channel); },
                                             std::vector<float> ((size_t) numSamples, 0.0f), blockSize);
    }

    /** Levels in dB of the square's odd partials in a block, against the raw
        square's fundamental (amplitude 4/pi * 3e-6). */
    std::map<int, double> partialLevels (const float* samples, int numSamples, double rate)
    {
        const double rawFundamental = 4.0 / juce::MathConstants<double>::pi * XVKHum::level;
        std::map<int, double> levels;
        for (int f = 50; f <= 1450; f += 100)
            levels[f] = testsignals::toDb (testsignals::amplitudeAt (samples, numSamples, f, rate) / rawFundamental);
        return levels;
    }
} // namespace

TEST (DspHum, SquareWaveFlipsEveryHundredthOfASecond)
{
    // Sample numbers count from 1, as the first generated sample after prepare.
    std::vector<float> square (1500);
    double phase = 0.0;
    XVKHum::generateSquare (phase, 1.0 / 48000.0, square.data(), (int) square.size());

    const float high = 3.0e-6f;
    for (int sample = 1; sample <= 1500; ++sample)
    {
        const float expected = (sample <= 480 || (sample >= 960 && sample <= 1439)) ? high : -high;
        ASSERT_EQ (square[(size_t) sample - 1], expected) << "sample " << sample;
    }
}

TEST (DspHum, BothFormsAddTheSameHumToEveryChannel)
{
    const int n = 5000;
    XVKHum shared, perChannel;
    shared.prepare (48000.0, 2);
    perChannel.prepare (48000.0, 2);
    shared.reserveScratch (480);
    perChannel.reserveScratch (480);

    // Programme on the channels must come through untouched apart from the hum.
    auto left = testsignals::noise (n, 0.5f, 1), right = testsignals::noise (n, 0.5f, 2);
    const auto dryLeft = left, dryRight = right;

    for (int start = 0; start < n; start += 480)
    {
        const int len = std::min (480, n - start);
        float* channels[] { left.data() + start, right.data() + start };
        shared.processChannels (channels, len);
    }

    const auto reference = humOf (perChannel, n, 480, 0);
    EXPECT_EQ (humOf (perChannel, n, 480, 1), reference);

    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (left[(size_t) i], dryLeft[(size_t) i] + reference[(size_t) i]) << i;
        ASSERT_EQ (right[(size_t) i], dryRight[(size_t) i] + reference[(size_t) i]) << i;
    }
}

TEST (DspHum, FiltersCutTheFundamentalAndStressTheLowPartials)
{
    const double rate = 48000.0;
    XVKHum hum;
    hum.prepare (rate, 1);

    // One settled second: whole periods of every partial.
    const auto out = humOf (hum, 2 * (int) rate, 512);
    const auto levels = partialLevels (out.data() + (int) rate, (int) rate, rate);

    EXPECT_NEAR (levels.at (50), -19.0, 1.0);

    // The square's own partials fall as 1/n; the 200 Hz bell and the 150 Hz
    // high-pass corner push 150 and 250 Hz to the top.
    for (const auto& [f, dB] : levels)
    {
        if (f != 150 && f != 250)
        {
            EXPECT_LT (dB, std::min (levels.at (150), levels.at (250))) << f << " Hz";
        }
    }

    EXPECT_GT (levels.at (150), levels.at (50) + 10.0);
    EXPECT_GT (levels.at (250), levels.at (50) + 10.0);
}

TEST (DspHum, OversizeBlocksRunInPiecesOfTheScratch)
{
    XVKHum small, large;
    small.prepare (48000.0, 1);
    large.prepare (48000.0, 1);
    EXPECT_EQ (small.getScratchSize(), XVKHum::defaultScratchSize);

    small.reserveScratch (100);
    large.reserveScratch (4096);

    const auto pieces = humOf (small, 12000, 3000);
    const auto whole = humOf (large, 12000, 3000);

    EXPECT_EQ (pieces, whole);
    EXPECT_GT (testsignals::rms (whole.data(), 12000), 1.0e-6);
}

TEST (DspHum, PerSampleBiquadFiltersLikeOneJuceCall)
{
    // Blocks long enough, and a signal quiet enough, that JUCE's end-of-call
    // flush of tiny memories really happens.
    const auto coefficients = juce::IIRCoefficients::makePeakFilter (48000.0, 600.0, 5.0, 3.0f);
    juce::IIRFilter plain;
    FloatBiquad perSample;
    plain.setCoefficients (coefficients);
    perSample.setCoefficients (coefficients);

    auto viaJuce = testsignals::noise (20000, 1.0e-7f, 4);
    auto viaPieces = viaJuce;

    for (int start = 0; start < 20000; start += 1000)
    {
        plain.processSamples (viaJuce.data() + start, 1000);

        for (int i = 0; i < 1000; ++i)
            viaPieces[(size_t) (start + i)] = perSample.process (viaPieces[(size_t) (start + i)]);
        perSample.finishBlock();
    }

    EXPECT_EQ (viaPieces, viaJuce);

    // The same signal in one call per 300 samples is different: the flush matters here.
    auto cutUp = testsignals::noise (20000, 1.0e-7f, 4);
    juce::IIRFilter other;
    other.setCoefficients (coefficients);
    for (int start = 0; start < 20000; start += 300)
        other.processSamples (cutUp.data() + start, std::min (300, 20000 - start));
    EXPECT_NE (cutUp, viaJuce);
}

TEST (DspHum, PreparingAgainRestartsThePhaseAndFilters)
{
    XVKHum used, fresh;
    used.prepare (44100.0, 2);
    humOf (used, 7777, 512, 1);
    used.release();
    used.prepare (48000.0, 2);
    fresh.prepare (48000.0, 2);

    EXPECT_EQ (humOf (used, 6000, 512, 1), humOf (fresh, 6000, 512, 1));
}

TEST (DspHum, FiniteAndFaintAtExtremeRates)
{
    for (const double rate : { 22050.0, 192000.0 })
    {
        XVKHum hum;
        hum.prepare (rate, 1);
        const auto out = humOf (hum, (int) rate, 512);

        const float peak = testsignals::finitePeak (out.data(), (int) out.size());
        EXPECT_GT (peak, 1.0e-6f) << rate;
        EXPECT_LT (peak, 1.0e-4f) << rate;

        const auto levels = partialLevels (out.data() + (int) rate / 2, (int) rate / 2, rate);
        EXPECT_NEAR (levels.at (50), -19.0, 1.0) << rate;
    }
}

TEST (DspHum, GeneratorsSharingPiecesGiveTheirOwnBits)
{
    // Three generators share pieces (as the strip's modules do) beside three
    // twins that do not. They run in step, then one skips blocks and falls
    // out of step, one runs stereo channel by channel, and blocks longer
    // than the pieces kept come along: every generator must add exactly what
    // its twin adds.
    const double rate = 44100.0;
    XVKHum::SharedPieces pieces;
    pieces.reserve (512);

    XVKHum shared[3], alone[3];
    for (int g = 0; g < 3; ++g)
    {
        shared[g].sharePiecesWith (pieces);
        for (auto* hum : { &shared[g], &alone[g] })
        {
            hum->prepare (rate, 2);
            hum->reserveScratch (512);
        }
    }

    std::vector<float> viaShared[3][2], viaAlone[3][2];
    const auto sizes = stageforms::blockSizes (40000, 700, 5);
    int block = 0;

    for (const int n : sizes)
    {
        for (int g = 0; g < 3; ++g)
        {
            // Generator 1 sits out every seventh block once a third is done.
            if (g == 1 && block > (int) sizes.size() / 3 && block % 7 == 0)
                continue;

            for (auto [hum, out] : { std::pair { &shared[g], viaShared[g] }, std::pair { &alone[g], viaAlone[g] } })
            {
                std::vector<float> left ((size_t) n, 0.25f), right ((size_t) n, -0.5f);
                float* channels[] { left.data(), right.data() };

                if (g == 2)
                    hum->processEachChannel (channels, 2, 0, n);
                else
                    hum->processChannels (channels, n);

                out[0].insert (out[0].end(), left.begin(), left.end());
                out[1].insert (out[1].end(), right.begin(), right.end());
            }
        }
        ++block;
    }

    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_FALSE (viaAlone[g][c].empty());
            EXPECT_EQ (viaShared[g][c], viaAlone[g][c]) << "generator " << g << ", channel " << c;
        }
}
