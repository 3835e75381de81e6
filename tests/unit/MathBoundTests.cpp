// The vector math against the library calls it replaces: each vector form
// within a few units in the last place of the plain one over the inputs it
// meets, the same bits whatever the block size, and the transformer's vector
// pass within a millionth of full scale of its plain form in any blocks.
// (The modules with every quicker form in place: ModuleBoundTests.)

#include "StageForms.h"
#include "TestSignals.h"

#include "dsp/AnalogPath.h"
#include "dsp/TransformerStages.h"
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace
{
    /** -120 dBFS: how far the transformer's vector pass may stray from its plain form. */
    constexpr float bound = 1.0e-6f;

    /** Distance in units in the last place between two finite floats. */
    long long ulpsApart (float a, float b)
    {
        const auto ordered = [] (float x)
        {
            std::int32_t i;
            std::memcpy (&i, &x, sizeof i);
            return i < 0 ? (long long) std::numeric_limits<std::int32_t>::min() - i : (long long) i;
        };
        return std::llabs (ordered (a) - ordered (b));
    }

    float floatFromBits (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }
} // namespace

namespace
{
    using SoftLimit = void (*) (float*, int) noexcept;
    using Tanh = void (*) (double*, int) noexcept;

    /** The dispatched forms and the SSE2 baseline. */
    const std::pair<SoftLimit, Tanh> vectorForms[] {
        { xvk::vectormath::softLimitToHeadroom, xvk::vectormath::tanhInPlace },
        { xvk::vectormath::baseline::softLimitToHeadroom, xvk::vectormath::baseline::tanhInPlace },
    };

    /** The soft limit's largest distance from the plain form over a set of
        inputs, in units in the last place; a sign or a non-finite result
        that differs counts as infinitely far. */
    long long softLimitUlps (SoftLimit softLimit, const std::vector<float>& input, long long* differing = nullptr)
    {
        auto plain = input, quick = input;
        xvk::softLimitToHeadroom (plain.data(), (int) plain.size());
        softLimit (quick.data(), (int) quick.size());

        long long worst = 0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            if (std::signbit (quick[i]) != std::signbit (plain[i]) || ! std::isfinite (quick[i]))
                return std::numeric_limits<long long>::max();
            worst = std::max (worst, ulpsApart (quick[i], plain[i]));
            if (differing != nullptr && quick[i] != plain[i])
                ++*differing;
        }
        return worst;
    }
} // namespace

TEST (VectorMath, SoftLimitKeepsWithinFourUnitsOfLibm)
{
    // Every float of the stretch where the plain form is neither 0 (the cube
    // underflows below 2^-46) nor the headroom itself (tanhf reaches 1 near
    // 33), one by one (436 million); outside it, and for the other sign, a dense sweep and
    // random floats of every magnitude.
    const std::uint32_t first = bitsOf (std::ldexp (1.0f, -46)), last = bitsOf (64.0f);
    constexpr std::uint32_t chunk = 1 << 16;

    for (const auto& forms : vectorForms)
    {
        const SoftLimit softLimit = forms.first;
        long long worst = 0, differing = 0;
        std::vector<float> input (chunk);

        for (std::uint32_t start = first; start < last; start += chunk)
        {
            for (std::uint32_t i = 0; i < chunk; ++i)
                input[i] = floatFromBits (start + i);
            worst = std::max (worst, softLimitUlps (softLimit, input, &differing));
        }

        std::vector<float> others { 0.0f, -0.0f, 16.0f, -16.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
        for (double x = 1.0e-45; x < 3.0e38; x *= 1.0002)
        {
            others.push_back ((float) x);
            others.push_back ((float) -x);
        }
        std::mt19937 random (5);
        for (int i = 0; i < 2000000; ++i)
        {
            const float x = floatFromBits (random() & 0xffffffffu);
            if (std::isfinite (x))
                others.push_back (x);
        }
        worst = std::max (worst, softLimitUlps (softLimit, others));

        EXPECT_LE (worst, 4);
        std::printf ("soft limit, %s: at most %lld ulps from libm; %lld of the %u floats from 2^-46 to 64 differ\n",
                     softLimit == xvk::vectormath::softLimitToHeadroom ? xvk::vectormath::instructionSetName() : "sse2", worst, differing, last - first);

        // Each value's result is its own: pieces of any length give the same bits.
        auto whole = others, inPieces = others;
        softLimit (whole.data(), (int) whole.size());
        size_t at = 0;
        for (const int n : stageforms::blockSizes ((int) others.size(), 300, 6))
        {
            softLimit (inPieces.data() + at, n);
            at += (size_t) n;
        }
        EXPECT_EQ (inPieces, whole);
    }
}

TEST (VectorMath, TanhKeepsToDoubleRounding)
{
    std::vector<double> input;
    for (double x = 1.0e-12; x < 40.0; x *= 1.001)
    {
        input.push_back (x);
        input.push_back (-x);
    }
    input.push_back (0.0);
    input.push_back (1.0e300);
    input.push_back (-1.0e300);

    for (const auto& forms : vectorForms)
    {
        const Tanh tanh = forms.second;
        auto quick = input, inPieces = input;
        tanh (quick.data(), (int) quick.size());

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (quick[i], std::tanh (input[i]), 4.0e-16 * std::abs (std::tanh (input[i]))) << input[i];

        // Each value's result is its own: pieces of any length and offset give the same bits.
        size_t start = 0;
        for (const int n : stageforms::blockSizes ((int) input.size(), 13, 4))
        {
            tanh (inPieces.data() + start, n);
            start += (size_t) n;
        }
        EXPECT_EQ (inPieces, quick);
    }
}

TEST (MathBounds, KneeCurveKeepsWithinFourUnitsOfThePlainForm)
{
    // The compressor's and EQ's transformer curve 1.4 a - 0.4 rationalTanh (c a) / c,
    // c = q / d, with the one-division bend against the plain three-division
    // form, in units in the last place of the double result: fluxes a of
    // every magnitude and sign, knee envelopes d from the floor 0.001 up, at
    // the knee scales q of the three rates, on a dense grid plus random pairs.
    const auto doubleUlpsApart = [] (double x, double y)
    {
        const auto ordered = [] (double v)
        {
            std::int64_t i;
            std::memcpy (&i, &v, sizeof i);
            return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
        };
        const auto distance = (long double) ordered (x) - (long double) ordered (y);
        return (double) std::abs (distance);
    };

    std::vector<double> fluxes { 0.0 }, knees;
    for (double e = -12.0; e <= 8.0; e += 0.01)
    {
        fluxes.push_back (std::pow (10.0, e));
        fluxes.push_back (-std::pow (10.0, e));
    }
    for (double e = -3.0; e <= 4.0; e += 0.02)
        knees.push_back (std::pow (10.0, e));

    std::mt19937_64 random (99);
    std::uniform_real_distribution<double> exponent (-12.0, 8.0), kneeExponent (-3.0, 4.0);

    double worst = 0.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const double q = 100.0 / rate;
        const auto check = [&] (double a, double d)
        {
            const double c = q / d;
            const double plain = 1.4 * a - 0.4 * xvk::rationalTanh (c * a) / c;
            const double quick = 1.4 * a - 0.4 * xvk::kneeBend (a, d, q, 1.0 / q);
            worst = std::max (worst, doubleUlpsApart (plain, quick));
            ASSERT_LE (doubleUlpsApart (plain, quick), 4.0) << "a " << a << ", d " << d << ", q " << q;
        };

        for (const double a : fluxes)
            for (const double d : knees)
                check (a, d);

        for (int i = 0; i < 1000000; ++i)
            check ((i % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, exponent (random)), std::pow (10.0, kneeExponent (random)));
    }

    std::printf ("knee curve: at most %.0f ulps from the plain form\n", worst);
}

TEST (MathBounds, TransformerVectorPassKeepsTheBoundInAnyBlocks)
{
    // The vector pass starts afresh in every block; blocks of 512 and of 1 to
    // 1500 samples, mono and stereo, loud noise and a sweep driving the curve.
    const double rate = 48000.0;
    const int total = 3 * 48000;
    const std::vector<float> signals[2] { testsignals::noise (total, 12.0f, 31), testsignals::sweep (20.0, std::min (20000.0, 0.45 * rate), rate, total, 14.0f) };

    for (const int channels : { 1, 2 })
        for (const int scheme : { 0, 1 })
        {
            std::vector<float> results[2][2]; // [plain][channel]

            for (const bool plain : { false, true })
            {
                xvk::VantorDornTransfo stage;
                stage.prepare (rate, channels);
                stage.setPlainForm (plain);

                auto& out = results[plain];
                out[0] = signals[0];
                out[1] = signals[1];

                const auto sizes = scheme == 0 ? std::vector<int> ((size_t) total / 512, 512) : stageforms::blockSizes (total, 1500, 8);
                int start = 0;
                for (const int n : sizes)
                {
                    float* blocks[] { out[0].data(), out[1].data() };
                    stage.processEachChannel (blocks, channels, start, n);
                    start += n;
                }
            }

            // The stage's internal scale: 7.65 times the outside level.
            for (int c = 0; c < channels; ++c)
                EXPECT_LE (testsignals::maxAbsDifference (results[0][c], results[1][c]), 7.65f * bound)
                    << "scheme " << scheme << ", channel " << c << " of " << channels;
        }
}
