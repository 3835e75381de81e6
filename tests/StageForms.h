#pragma once

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <random>
#include <vector>

namespace stageforms
{

/** Noise whose level steps through stretches of the given levels in turn; by
    default loud, quiet, silent, tiny (so filters flush small memories) and
    very loud. */
inline std::vector<float> stretches (int numSamples, unsigned seed, int stretchLength,
                                     const std::vector<float>& levels = { 4.0f, 0.3f, 0.0f, 1.0e-7f, 12.0f })
{
    auto signal = testsignals::noise (numSamples, 1.0f, seed);

    for (int i = 0; i < numSamples; ++i)
        signal[(size_t) i] *= levels[(size_t) ((i / stretchLength) % (int) levels.size())];

    return signal;
}

/** Block sizes from 1 to largest, in a fixed pseudo-random order, adding up
    to total. */
inline std::vector<int> blockSizes (int total, int largest, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (1, largest);
    std::vector<int> sizes;
    for (int done = 0; done < total;)
    {
        const int n = std::min (size (random), total - done);
        sizes.push_back (n);
        done += n;
    }
    return sizes;
}

/** Runs two channels of programme through four copies of a stage, in blocks
    of 1 to twice the scratch size: the first by processChannelPlain()
    channel by channel, the second by processChannel(), the third by
    processEachChannel() on both at once, the fourth likewise after
    setPlainForm (true). configure (random, stage) is called for each copy at
    the start and every ninth block (the same draws for all four). Expects
    the four results to be identical. */
template <typename Stage, typename Configure>
void expectFormsMatch (Stage (&stages)[4], int scratch, unsigned seed, Configure&& configure)
{
    const int total = 96000;
    std::vector<float> signals[2] { stretches (total, seed, 7000), stretches (total, seed + 1, 5000) };
    std::vector<float> results[4][2];
    stages[3].setPlainForm (true);

    for (auto& result : results)
        for (int c = 0; c < 2; ++c)
            result[c] = signals[c];

    juce::Random random ((juce::int64) seed);
    int start = 0, block = 0;

    while (start < total)
    {
        const int n = std::min (total - start, 1 + random.nextInt (2 * scratch));

        if (block++ % 9 == 0)
        {
            const auto draws = random.nextInt64();

            for (auto& stage : stages)
            {
                juce::Random settings (draws);
                configure (settings, stage);
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            stages[0].processChannelPlain (results[0][c].data() + start, n, c);
            stages[1].processChannel (results[1][c].data() + start, n, c);
        }

        for (int s = 2; s < 4; ++s)
        {
            float* both[] { results[s][0].data(), results[s][1].data() };
            stages[s].processEachChannel (both, 2, start, n);
        }

        start += n;
    }

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (results[1][c], results[0][c]) << "channel " << c;
        EXPECT_EQ (results[2][c], results[0][c]) << "channel " << c << " run with the other";
        EXPECT_EQ (results[3][c], results[0][c]) << "channel " << c << " run with the other, switched to the plain form";
    }
}

} // namespace stageforms
