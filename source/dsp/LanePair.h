#pragma once

#include "FloatBiquad.h"
#include "StageHelpers.h"

#include <cmath>

// SSE2 wherever the target has it; a build may ask for the portable lanes
// (XVK_LANE_PAIR_SSE2=0), as the lane tests do to check both forms agree.
#ifndef XVK_LANE_PAIR_SSE2
 #if defined (__SSE2__) || defined (_M_X64)
  #define XVK_LANE_PAIR_SSE2 1
 #else
  #define XVK_LANE_PAIR_SSE2 0
 #endif
#endif

#if XVK_LANE_PAIR_SSE2
 #include <emmintrin.h>
#endif

namespace xvk
{

/*  Per-sample chains whose channels are independent can run two channels side
    by side, one in each lane of an SSE2 register. Every lane operation is the
    IEEE operation of the scalar code (no fused multiply-adds, no
    approximations), so each lane gives exactly the bits the channel would
    give on its own. The scalar overloads below let one chain be written once
    for either width.
*/

//==============================================================================
// One channel: plain doubles and floats.

inline double toDouble (float x) noexcept                 { return (double) x; }
inline float toFloat (double x) noexcept                  { return (float) x; }
inline double absolute (double x) noexcept                { return std::abs (x); }
inline double hyperbolicTangent (double x) noexcept       { return std::tanh (x); }

/** x > floor ? x : floor (a NaN gives floor). */
inline double atLeast (double x, double floor) noexcept   { return x > floor ? x : floor; }

/** JUCE's flush of tiny filter outputs (within +-1e-8 to zero). */
inline float snapToZero (float x) noexcept
{
    JUCE_SNAP_TO_ZERO (x);
    return x;
}

/** a >= b ? value : 0.0, without a branch: for choices that are as good as
    random from sample to sample. */
inline double ifAtLeast (double a, double b, double value) noexcept
{
   #if XVK_LANE_PAIR_SSE2
    const __m128d mask = _mm_cmpge_sd (_mm_set_sd (a), _mm_set_sd (b));
    return _mm_cvtsd_f64 (_mm_and_pd (mask, _mm_set_sd (value)));
   #else
    return a >= b ? value : 0.0;
   #endif
}

//==============================================================================
/** Two channels' doubles. */
struct DoublePair
{
   #if XVK_LANE_PAIR_SSE2
    __m128d v;

    DoublePair() noexcept : v (_mm_setzero_pd()) {}
    explicit DoublePair (__m128d value) noexcept : v (value) {}
    DoublePair (double both) noexcept : v (_mm_set1_pd (both)) {}
    DoublePair (double first, double second) noexcept : v (_mm_set_pd (second, first)) {}

    double operator[] (int lane) const noexcept
    {
        return _mm_cvtsd_f64 (lane == 0 ? v : _mm_unpackhi_pd (v, v));
    }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_add_pd (a.v, b.v)); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_sub_pd (a.v, b.v)); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_mul_pd (a.v, b.v)); }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_div_pd (a.v, b.v)); }
   #else
    double v[2];

    DoublePair() noexcept : v { 0.0, 0.0 } {}
    DoublePair (double both) noexcept : v { both, both } {}
    DoublePair (double first, double second) noexcept : v { first, second } {}

    double operator[] (int lane) const noexcept { return v[lane]; }

    template <typename Op>
    static DoublePair apply (DoublePair a, DoublePair b, Op op) noexcept { return { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) }; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return apply (a, b, [] (double x, double y) { return x + y; }); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return apply (a, b, [] (double x, double y) { return x - y; }); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return apply (a, b, [] (double x, double y) { return x * y; }); }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return apply (a, b, [] (double x, double y) { return x / y; }); }
   #endif
};

/** Two channels' floats. */
struct FloatPair
{
   #if XVK_LANE_PAIR_SSE2
    __m128 v; // lanes 0 and 1; the upper two are unused

    FloatPair() noexcept : v (_mm_setzero_ps()) {}
    explicit FloatPair (__m128 value) noexcept : v (value) {}
    FloatPair (float both) noexcept : v (_mm_set1_ps (both)) {}
    FloatPair (float first, float second) noexcept : v (_mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second))) {}

    float operator[] (int lane) const noexcept
    {
        return _mm_cvtss_f32 (lane == 0 ? v : _mm_shuffle_ps (v, v, 1));
    }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_add_ps (a.v, b.v)); }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_sub_ps (a.v, b.v)); }
    friend FloatPair operator* (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_mul_ps (a.v, b.v)); }
    friend FloatPair operator/ (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_div_ps (a.v, b.v)); }

   #else
    float v[2];

    FloatPair() noexcept : v { 0.0f, 0.0f } {}
    FloatPair (float both) noexcept : v { both, both } {}
    FloatPair (float first, float second) noexcept : v { first, second } {}

    float operator[] (int lane) const noexcept { return v[lane]; }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend FloatPair operator* (FloatPair a, FloatPair b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
    friend FloatPair operator/ (FloatPair a, FloatPair b) noexcept { return { a.v[0] / b.v[0], a.v[1] / b.v[1] }; }

   #endif
};

//==============================================================================
#if XVK_LANE_PAIR_SSE2
inline DoublePair toDouble (FloatPair x) noexcept  { return DoublePair (_mm_cvtps_pd (x.v)); }
inline FloatPair toFloat (DoublePair x) noexcept   { return FloatPair (_mm_cvtpd_ps (x.v)); }

inline DoublePair absolute (DoublePair x) noexcept
{
    return DoublePair (_mm_andnot_pd (_mm_set1_pd (-0.0), x.v));
}

/** maxpd keeps its second operand unless the first is greater, NaN included. */
inline DoublePair atLeast (DoublePair x, DoublePair floor) noexcept { return DoublePair (_mm_max_pd (x.v, floor.v)); }

inline FloatPair snapToZero (FloatPair x) noexcept
{
    const __m128 outside = _mm_or_ps (_mm_cmplt_ps (x.v, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (x.v, _mm_set1_ps (1.0e-8f)));
    return FloatPair (_mm_and_ps (x.v, outside));
}

/** rationalTanh() in both lanes: the clamps become selects, and the division
    is skipped while both lanes are clamped (as the scalar form skips it). */
inline DoublePair rationalTanh (DoublePair x) noexcept
{
    const __m128d below = _mm_cmplt_pd (x.v, _mm_set1_pd (-3.0));
    const __m128d above = _mm_cmpgt_pd (x.v, _mm_set1_pd (3.0));
    const __m128d clamped = _mm_or_pd (below, above);
    const __m128d ends = _mm_or_pd (_mm_and_pd (below, _mm_set1_pd (-1.0)), _mm_and_pd (above, _mm_set1_pd (1.0)));

    if (_mm_movemask_pd (clamped) == 3)
        return DoublePair (ends);

    const __m128d x2 = _mm_mul_pd (x.v, x.v), n27 = _mm_set1_pd (27.0);
    const __m128d curve = _mm_div_pd (_mm_mul_pd (x.v, _mm_add_pd (x2, n27)),
                                      _mm_add_pd (_mm_mul_pd (_mm_set1_pd (9.0), x2), n27));
    return DoublePair (_mm_or_pd (_mm_and_pd (clamped, ends), _mm_andnot_pd (clamped, curve)));
}

/** True if any lane differs (or is NaN). */
inline bool anyDiffer (DoublePair a, DoublePair b) noexcept { return _mm_movemask_pd (_mm_cmpneq_pd (a.v, b.v)) != 0; }

/** rationalTanh() of floats in both lanes, skipping the division while both
    are clamped. */
inline FloatPair rationalTanh (FloatPair x) noexcept
{
    const __m128 below = _mm_cmplt_ps (x.v, _mm_set1_ps (-3.0f));
    const __m128 above = _mm_cmpgt_ps (x.v, _mm_set1_ps (3.0f));
    const __m128 clamped = _mm_or_ps (below, above);
    const __m128 ends = _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_and_ps (above, _mm_set1_ps (1.0f)));

    if ((_mm_movemask_ps (clamped) & 3) == 3)
        return FloatPair (ends);

    const __m128 x2 = _mm_mul_ps (x.v, x.v), n27 = _mm_set1_ps (27.0f);
    const __m128 curve = _mm_div_ps (_mm_mul_ps (x.v, _mm_add_ps (x2, n27)), _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), x2), n27));
    return FloatPair (_mm_or_ps (_mm_and_ps (clamped, ends), _mm_andnot_ps (clamped, curve)));
}
#else
inline DoublePair toDouble (FloatPair x) noexcept  { return { (double) x.v[0], (double) x.v[1] }; }
inline FloatPair toFloat (DoublePair x) noexcept   { return { (float) x.v[0], (float) x.v[1] }; }
inline DoublePair absolute (DoublePair x) noexcept { return { std::abs (x.v[0]), std::abs (x.v[1]) }; }
inline DoublePair atLeast (DoublePair x, DoublePair floor) noexcept { return { atLeast (x.v[0], floor.v[0]), atLeast (x.v[1], floor.v[1]) }; }
inline FloatPair snapToZero (FloatPair x) noexcept { return { snapToZero (x.v[0]), snapToZero (x.v[1]) }; }
inline DoublePair rationalTanh (DoublePair x) noexcept { return { rationalTanh (x.v[0]), rationalTanh (x.v[1]) }; }
inline FloatPair rationalTanh (FloatPair x) noexcept   { return { rationalTanh (x.v[0]), rationalTanh (x.v[1]) }; }
inline bool anyDiffer (DoublePair a, DoublePair b) noexcept { return a.v[0] != b.v[0] || a.v[1] != b.v[1]; }
#endif

inline bool anyDiffer (double a, double b) noexcept { return a != b; }

/** libm's tanh, lane by lane. */
inline DoublePair hyperbolicTangent (DoublePair x) noexcept
{
    return { std::tanh (x[0]), std::tanh (x[1]) };
}

/** One step of IIRFilter::processSingleSampleRaw() on float or FloatPair:
    unlike biquadStep() (processSamples()), the output itself is flushed to
    zero when tiny, before it feeds the memories. */
template <typename Sample>
Sample rawBiquadStep (const Sample (&c)[5], Sample& v1, Sample& v2, Sample in) noexcept
{
    const Sample out = snapToZero (c[0] * in + v1);
    v1 = c[1] * in - c[3] * out + v2;
    v2 = c[2] * in - c[4] * out;
    return out;
}

//==============================================================================
/*  Lane masks, for choosing per lane: a bool for one channel. */

inline bool within (double x, double from, double to) noexcept { return x >= from && x <= to; }
inline bool anyLane (bool mask) noexcept                       { return mask; }
inline bool everyLane (bool mask) noexcept                     { return mask; }
inline bool butNot (bool mask, bool other) noexcept            { return mask && ! other; }
inline bool both (bool mask, bool other) noexcept              { return mask && other; }
inline double choose (bool mask, double a, double b) noexcept  { return mask ? a : b; }
inline float choose (bool mask, float a, float b) noexcept     { return mask ? a : b; }

/** Two lanes' mask (all ones in a chosen lane). */
struct LaneMask
{
   #if XVK_LANE_PAIR_SSE2
    __m128d v;
   #else
    bool v[2];
   #endif
};

#if XVK_LANE_PAIR_SSE2
inline LaneMask within (DoublePair x, DoublePair from, DoublePair to) noexcept
{
    return { _mm_and_pd (_mm_cmpge_pd (x.v, from.v), _mm_cmple_pd (x.v, to.v)) };
}

inline bool anyLane (LaneMask mask) noexcept                { return _mm_movemask_pd (mask.v) != 0; }
inline bool everyLane (LaneMask mask) noexcept              { return _mm_movemask_pd (mask.v) == 3; }
inline LaneMask butNot (LaneMask mask, LaneMask other) noexcept { return { _mm_andnot_pd (other.v, mask.v) }; }
inline LaneMask both (LaneMask mask, LaneMask other) noexcept   { return { _mm_and_pd (mask.v, other.v) }; }

inline DoublePair choose (LaneMask mask, DoublePair a, DoublePair b) noexcept
{
    return DoublePair (_mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)));
}

inline FloatPair choose (LaneMask mask, FloatPair a, FloatPair b) noexcept
{
    // Each lane's 64 mask bits give the float lane its low 32.
    const __m128 wide = _mm_castpd_ps (mask.v);
    const __m128 narrow = _mm_shuffle_ps (wide, wide, _MM_SHUFFLE (2, 2, 2, 0));
    return FloatPair (_mm_or_ps (_mm_and_ps (narrow, a.v), _mm_andnot_ps (narrow, b.v)));
}
#else
inline LaneMask within (DoublePair x, DoublePair from, DoublePair to) noexcept
{
    return { { within (x[0], from[0], to[0]), within (x[1], from[1], to[1]) } };
}

inline bool anyLane (LaneMask mask) noexcept                { return mask.v[0] || mask.v[1]; }
inline bool everyLane (LaneMask mask) noexcept              { return mask.v[0] && mask.v[1]; }
inline LaneMask butNot (LaneMask mask, LaneMask other) noexcept { return { { butNot (mask.v[0], other.v[0]), butNot (mask.v[1], other.v[1]) } }; }
inline LaneMask both (LaneMask mask, LaneMask other) noexcept   { return { { both (mask.v[0], other.v[0]), both (mask.v[1], other.v[1]) } }; }
inline DoublePair choose (LaneMask mask, DoublePair a, DoublePair b) noexcept { return { choose (mask.v[0], a[0], b[0]), choose (mask.v[1], a[1], b[1]) }; }
inline FloatPair choose (LaneMask mask, FloatPair a, FloatPair b) noexcept    { return { choose (mask.v[0], a[0], b[0]), choose (mask.v[1], a[1], b[1]) }; }
#endif

/** A lane's value: the value itself for one channel. */
inline double lane (double x, int) noexcept        { return x; }
inline float lane (float x, int) noexcept          { return x; }
inline double lane (DoublePair x, int i) noexcept  { return x[i]; }
inline float lane (FloatPair x, int i) noexcept    { return x[i]; }

//==============================================================================
/** Two FloatBiquads run side by side; load() takes their coefficients and
    memories (TwoLanes::unpack() hands the memories back). */
struct FloatBiquadPair
{
    FloatPair c[5];
    FloatPair v1, v2;

    void load (const FloatBiquad& first, const FloatBiquad& second) noexcept
    {
        for (int k = 0; k < 5; ++k)
            c[k] = { first.c[k], second.c[k] };

        v1 = { first.v1, second.v1 };
        v2 = { first.v2, second.v2 };
    }

    FloatPair process (FloatPair in) noexcept { return biquadStep (c, v1, v2, in); }

    /** FloatBiquad::passesUnchanged() in both lanes. */
    bool passesUnchanged() const noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
            if (! FloatBiquad::isFlatAtRest (c[0][lane], c[1][lane], c[2][lane], c[3][lane], c[4][lane], v1[lane], v2[lane]))
                return false;

        return true;
    }

    /** FloatBiquad::finishBlock() in both lanes. */
    void finishBlock() noexcept
    {
        v1 = snapToZero (v1);
        v2 = snapToZero (v2);
    }
};

//==============================================================================
/*  Lane policies: a per-sample chain written once over Lanes runs one channel
    (OneLane) or two side by side (TwoLanes). Values come in through getters
    called with a lane index and go out through lane(). */

/** One channel on its own: plain doubles and floats. */
struct OneLane
{
    using Double = double;
    using Float = float;
    using Biquad = FloatBiquad;
    static constexpr int size = 1;

    template <typename Get> static double doubles (Get&& get) noexcept    { return get (0); }
    template <typename Get> static float floats (Get&& get) noexcept      { return get (0); }
    template <typename Get> static Biquad biquads (Get&& get) noexcept    { return get (0); }

    static float load (float* const* samples, int i) noexcept             { return samples[0][i]; }

    /** A value to and from size doubles in memory, lane by lane. */
    static void put (double* out, double x) noexcept                      { *out = x; }
    static double get (const double* in) noexcept                         { return *in; }
    static void store (float* const* samples, int i, float x) noexcept    { samples[0][i] = x; }

    /** Hands each lane's biquad memories to put (lane, v1, v2). */
    template <typename Put> static void unpack (const Biquad& biquad, Put&& put) noexcept { put (0, biquad.v1, biquad.v2); }
};

/** Two channels side by side in SSE2 lanes. */
struct TwoLanes
{
    using Double = DoublePair;
    using Float = FloatPair;
    using Biquad = FloatBiquadPair;
    static constexpr int size = 2;

    template <typename Get> static DoublePair doubles (Get&& get) noexcept { return { get (0), get (1) }; }
    template <typename Get> static FloatPair floats (Get&& get) noexcept   { return { get (0), get (1) }; }

    template <typename Get> static Biquad biquads (Get&& get) noexcept
    {
        Biquad biquad;
        biquad.load (get (0), get (1));
        return biquad;
    }

    static FloatPair load (float* const* samples, int i) noexcept { return { samples[0][i], samples[1][i] }; }

   #if XVK_LANE_PAIR_SSE2
    static void put (double* out, DoublePair x) noexcept { _mm_storeu_pd (out, x.v); }
    static DoublePair get (const double* in) noexcept    { return DoublePair (_mm_loadu_pd (in)); }
   #else
    static void put (double* out, DoublePair x) noexcept { out[0] = x[0]; out[1] = x[1]; }
    static DoublePair get (const double* in) noexcept    { return { in[0], in[1] }; }
   #endif

    static void store (float* const* samples, int i, FloatPair x) noexcept
    {
        samples[0][i] = x[0];
        samples[1][i] = x[1];
    }

    template <typename Put> static void unpack (const Biquad& biquad, Put&& put) noexcept
    {
        for (int c = 0; c < 2; ++c)
            put (c, biquad.v1[c], biquad.v2[c]);
    }
};

/** An OnePoleFilter's low-pass in a per-sample chain of one or two channels
    (Lanes): its coefficients and memory come from filterOf (lane) and the
    memory goes back through giveBack(). */
template <typename Lanes>
struct OnePoleLowPass
{
    typename Lanes::Double a, b, y;

    template <typename FilterOf>
    explicit OnePoleLowPass (FilterOf&& filterOf) noexcept
        : a (Lanes::doubles ([&] (int c) { return filterOf (c).c0.get(); })),
          b (Lanes::doubles ([&] (int c) { return filterOf (c).c1.get(); })),
          y (Lanes::doubles ([&] (int c) { return filterOf (c).y; }))
    {
    }

    /** OnePoleFilter::processLowPass() for one sample. */
    typename Lanes::Float process (typename Lanes::Float x) noexcept
    {
        y = a * toDouble (x) + b * y;
        return toFloat (y);
    }

    template <typename FilterOf>
    void giveBack (FilterOf&& filterOf) const noexcept
    {
        for (int c = 0; c < Lanes::size; ++c)
            filterOf (c).y = lane (y, c);
    }
};

/** Runs the first count channels, starting at sample index start, two at a
    time and an odd last one alone: run (lanes, states, blocks) is called with
    an OneLane or TwoLanes value, the channels' states from states and their
    block pointers. */
template <typename State, typename Run>
void forChannelPairs (State* const* states, float* const* samples, int count, int start, Run&& run)
{
    int c = 0;

    for (; c + 1 < count; c += 2)
    {
        float* blocks[] { samples[c] + start, samples[c + 1] + start };
        run (TwoLanes {}, states + c, blocks);
    }

    for (; c < count; ++c)
    {
        float* blocks[] { samples[c] + start };
        run (OneLane {}, states + c, blocks);
    }
}

} // namespace xvk
