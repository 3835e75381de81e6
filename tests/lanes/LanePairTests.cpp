// Every two-lane operation gives, in each lane, exactly the bits of the scalar
// operation on that lane's values. Built twice: with the SSE2 lanes the
// plug-in ships and with the portable lanes a target without SSE2 would get,
// so both forms are compiled and held to the same scalar code.

#include "dsp/LanePair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace xvk;

namespace
{

std::uint64_t bitsOf (double x) { std::uint64_t b; std::memcpy (&b, &x, sizeof b); return b; }
std::uint32_t bitsOf (float x)  { std::uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }

/** Values where lane forms could part from the scalar: signed zeros, the
    snap-to-zero edge, denormals, infinities, NaN, and ordinary ones. */
std::vector<double> awkwardValues()
{
    const auto inf = std::numeric_limits<double>::infinity();
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, -3.75, 1.0e-8, -1.0e-8, 1.0000001e-8,
                                 9.999999e-9, 4.9e-324, -2.2e-308, 1.0e300, -1.0e300, inf, -inf,
                                 std::numeric_limits<double>::quiet_NaN(), 0.1, 2.0 / 3.0, 17.0 };

    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200; ++i)
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back (((double) (seed >> 11) / 9007199254740992.0 - 0.5) * 8.0);
    }
    return values;
}

template <typename Pair, typename Scalar>
void expectLanesAreScalar (const char* what, Pair pair, Scalar first, Scalar second)
{
    EXPECT_EQ (bitsOf (pair[0]), bitsOf (first)) << what << ", lane 0";
    EXPECT_EQ (bitsOf (pair[1]), bitsOf (second)) << what << ", lane 1";
}

} // namespace

TEST (LanePair, EveryOperationIsTheScalarOperationInEachLane)
{
    const auto values = awkwardValues();
    const auto n = values.size();

    for (size_t i = 0; i < n; ++i)
    {
        const double a0 = values[i], a1 = values[(i * 7 + 3) % n];
        const double b0 = values[(i * 13 + 5) % n], b1 = values[(i * 3 + 11) % n];
        const DoublePair a { a0, a1 }, b { b0, b1 };
        const float f0 = (float) a0, f1 = (float) a1, g0 = (float) b0, g1 = (float) b1;
        const FloatPair f { f0, f1 }, g { g0, g1 };

        expectLanesAreScalar ("double +", a + b, a0 + b0, a1 + b1);
        expectLanesAreScalar ("double -", a - b, a0 - b0, a1 - b1);
        expectLanesAreScalar ("double *", a * b, a0 * b0, a1 * b1);
        expectLanesAreScalar ("double /", a / b, a0 / b0, a1 / b1);
        expectLanesAreScalar ("float +", f + g, f0 + g0, f1 + g1);
        expectLanesAreScalar ("float -", f - g, f0 - g0, f1 - g1);
        expectLanesAreScalar ("float *", f * g, f0 * g0, f1 * g1);
        expectLanesAreScalar ("float /", f / g, f0 / g0, f1 / g1);

        expectLanesAreScalar ("toDouble", toDouble (f), toDouble (f0), toDouble (f1));
        expectLanesAreScalar ("toFloat", toFloat (a), toFloat (a0), toFloat (a1));
        expectLanesAreScalar ("absolute", absolute (a), absolute (a0), absolute (a1));
        expectLanesAreScalar ("atLeast", atLeast (a, b), atLeast (a0, b0), atLeast (a1, b1));
        expectLanesAreScalar ("snapToZero", snapToZero (f), snapToZero (f0), snapToZero (f1));
        expectLanesAreScalar ("rationalTanh double", rationalTanh (a), rationalTanh (a0), rationalTanh (a1));
        expectLanesAreScalar ("rationalTanh float", rationalTanh (f), rationalTanh (f0), rationalTanh (f1));
        expectLanesAreScalar ("hyperbolicTangent", hyperbolicTangent (a), hyperbolicTangent (a0), hyperbolicTangent (a1));

        EXPECT_EQ (anyDiffer (a, b), anyDiffer (a0, b0) || anyDiffer (a1, b1));

        const DoublePair from { -1.0, -0.5 }, to { 1.0, 0.5 };
        const auto inA = within (a, from, to), inB = within (b, from, to);
        const bool inA0 = within (a0, -1.0, 1.0), inA1 = within (a1, -0.5, 0.5);
        const bool inB0 = within (b0, -1.0, 1.0), inB1 = within (b1, -0.5, 0.5);
        EXPECT_EQ (anyLane (inA), inA0 || inA1);
        EXPECT_EQ (everyLane (inA), inA0 && inA1);
        EXPECT_EQ (anyLane (butNot (inA, inB)), butNot (inA0, inB0) || butNot (inA1, inB1));
        EXPECT_EQ (anyLane (both (inA, inB)), both (inA0, inB0) || both (inA1, inB1));
        expectLanesAreScalar ("choose double", choose (inA, a, b), choose (inA0, a0, b0), choose (inA1, a1, b1));
        expectLanesAreScalar ("choose float", choose (inA, f, g), choose (inA0, f0, g0), choose (inA1, f1, g1));
    }
}

TEST (LanePair, TwoFilterStepsSideBySideAreEachChannelAlone)
{
    // Coefficients of an ordinary low-pass; the input runs into the snap
    // edge and denormals as it decays.
    const float c[5] { 0.0675f, 0.135f, 0.0675f, -1.143f, 0.4128f };
    const FloatPair cp[5] { c[0], c[1], c[2], c[3], c[4] };

    float v1[2] {}, v2[2] {}, w1[2] {}, w2[2] {};
    FloatPair pv1, pv2, pw1, pw2;

    for (int i = 0; i < 4000; ++i)
    {
        const float x0 = i < 100 ? (float) std::sin (0.3 * i) : 0.0f;
        const float x1 = i < 50 ? (float) std::cos (0.11 * i) * 1.0e-6f : 0.0f;
        const FloatPair x { x0, x1 };

        expectLanesAreScalar ("biquadStep", biquadStep (cp, pv1, pv2, x),
                              biquadStep (c, v1[0], v2[0], x0), biquadStep (c, v1[1], v2[1], x1));
        expectLanesAreScalar ("rawBiquadStep", rawBiquadStep (cp, pw1, pw2, x),
                              rawBiquadStep (c, w1[0], w2[0], x0), rawBiquadStep (c, w1[1], w2[1], x1));
    }
}
