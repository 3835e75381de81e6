/*
 * Models a transformer stage per channel: an envelope-driven level filter and optional peaks feed
 * a leaky integrator (the flux), the flux is bent by a saturating curve, and the curve is
 * differentiated with the same leak, so a straight curve hands back its input times its slope. The
 * designs here pick the filters and curve shape; prepare() derives rate-scaled constants and
 * rebuilds every channel's state. processFused runs the whole chain per sample for one or more
 * lanes, picked by chainIndex(), and writes the memories back at the end; processChannelPlain does
 * the same work filter by filter on one channel.
 */
#include "TransformerStages.h"

#include "CoefficientGlide.h"
#include "NyquistGuard.h"
#include "StageHelpers.h"
#include "VectorMath.h"

#include <cmath>

namespace xvk
{

// Equals rationalTanh(c * a) / c with c = q / d, when qInverse = 1/q and d > 0, rewritten so d is
// never divided by: multiplying through by d^2 gives a(qa^2 + 27d^2)/(9qa^2 + 27d^2), and |qa| >
// 3d is |c a| > 3, where the value is ±d/q. Example: q = d = a = 1 gives 28/36 ≈ 0.778.
double kneeBend (double a, double d, double q, double qInverse) noexcept
{
    const double qa = q * a, limit = 3.0 * d;

    if (qa < -limit) return -d * qInverse;
    if (qa > limit)  return d * qInverse;

    const double qa2 = qa * qa, d2 = 27.0 * d * d;
    return a * (qa2 + d2) / (9.0 * qa2 + d2);
}

namespace
{
    /** A power of ten handed to the coefficient functions as a float gain. */
    float powerOfTen (double exponent) noexcept
    {
        return (float) std::pow (10.0, exponent);
    }

    // Each design's level filter moves between a quiet and a loud coefficient set; prepare()
    // passes the pair to setCoefficientRange, and the plain path steers it with rationalTanh(5 *
    // envelope).
    juce::IIRCoefficients dornQuiet (double sampleRate) { return makeHighPassWithQ (sampleRate, 1.0, 42.0); }
    juce::IIRCoefficients dornLoud (double sampleRate)  { return makeHighPassWithQ (sampleRate, 0.7071, 18.0); }
    juce::IIRCoefficients pelkQuiet (double sampleRate) { return makeHighPassWithQ (sampleRate, 2.9, 42.0); }
    juce::IIRCoefficients pelkLoud (double sampleRate)  { return makeHighPassWithQ (sampleRate, 2.2, 18.0); }
    juce::IIRCoefficients cuvoQuiet (double sampleRate) { return makeLowShelfWithSlope (sampleRate, 18.0, 1.0, powerOfTen (-0.15)); }
    juce::IIRCoefficients cuvoLoud (double sampleRate)  { return makeLowShelfWithSlope (sampleRate, 18.0, 1.0, 1.0f); }

    const TransfoDesign dornDesign { dornQuiet, dornLoud, true,  1.5, 0.5, true,  42000.0, false };
    const TransfoDesign pelkDesign { pelkQuiet, pelkLoud, false, 1.4, 0.4, false, 0.0,     true };
    const TransfoDesign cuvoDesign { cuvoQuiet, cuvoLoud, false, 1.4, 0.4, false, 50000.0, true };

    // +0.4 dB after the core of the designs that have it.
    const float outputTrim = powerOfTen (0.02);

   #if XVK_LANE_PAIR_SSE2
    /** kneeBend() in both lanes; the division is skipped while both lanes are beyond the knee's ends. */
    inline DoublePair kneeBend (DoublePair a, DoublePair d, double q, double qInverse) noexcept
    {
        const __m128d qa = _mm_mul_pd (_mm_set1_pd (q), a.v);
        const __m128d limit = _mm_mul_pd (_mm_set1_pd (3.0), d.v);
        // -limit is made by flipping the sign bit; below and above are all-ones lane masks, and a
        // NaN qa sets neither, so that lane takes the curve.
        const __m128d below = _mm_cmplt_pd (qa, _mm_xor_pd (limit, _mm_set1_pd (-0.0)));
        const __m128d above = _mm_cmpgt_pd (qa, limit);
        const __m128d clamped = _mm_or_pd (below, above);
        const __m128d end = _mm_mul_pd (d.v, _mm_set1_pd (qInverse));
        // ends holds -d/q where below, d/q where above, and zero in a lane inside the knee.
        const __m128d ends = _mm_or_pd (_mm_and_pd (below, _mm_xor_pd (end, _mm_set1_pd (-0.0))), _mm_and_pd (above, end));

        // movemask packs the two masks' sign bits, so 3 means both lanes are past an end.
        if (_mm_movemask_pd (clamped) == 3)
            return DoublePair (ends);

        const __m128d qa2 = _mm_mul_pd (qa, qa);
        const __m128d d2 = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (27.0), d.v), d.v);
        const __m128d curve = _mm_div_pd (_mm_mul_pd (a.v, _mm_add_pd (qa2, d2)),
                                          _mm_add_pd (_mm_mul_pd (_mm_set1_pd (9.0), qa2), d2));
        // Per lane, takes ends where clamped and the curve elsewhere, matching the scalar
        // kneeBend's branches.
        return DoublePair (_mm_or_pd (_mm_and_pd (clamped, ends), _mm_andnot_pd (clamped, curve)));
    }
   #else
    inline DoublePair kneeBend (DoublePair a, DoublePair d, double q, double qInverse) noexcept
    {
        return { kneeBend (a[0], d[0], q, qInverse), kneeBend (a[1], d[1], q, qInverse) };
    }
   #endif
} // namespace

//==============================================================================
double TransformerStage::getTopShelfDecibels (double rate) const noexcept
{
    // A design without a positive reference rate has no top shelf and reports 0 dB.
    if (design.topShelfReferenceRate <= 0.0)
        return 0.0;

    // The rate is capped at topShelfRateLimit and the squared ratio is the boost in dB: a rate
    // equal to the reference gives 1 dB, half of it 0.25 dB.
    const double ratio = juce::jmin (rate, topShelfRateLimit) / design.topShelfReferenceRate;
    return ratio * ratio;
}

bool TransformerStage::hasFiniteState() const noexcept
{
    // One channel with a non-finite scalar memory, level filter or biquad makes the whole stage
    // report false; with no channels it reports true.
    for (const auto* c : channels)
        if (! (allFiniteValues (c->envelope, c->knee, c->integral, c->lastCurve)
               && c->levelFilter.hasFiniteState() && c->highPeak.hasFiniteMemories()
               && c->lowPeak.hasFiniteMemories() && c->topShelf.hasFiniteMemories()))
            return false;

    return true;
}

void TransformerStage::resetState() noexcept
{
    for (auto* c : channels)
    {
        c->levelFilter.resetState();
        c->envelope = c->knee = c->integral = c->lastCurve = 0.0;
        c->highPeak.resetMemories();
        c->lowPeak.resetMemories();
        c->topShelf.resetMemories();
    }
}

void TransformerStage::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    // 5 ms envelope; the flux integrator leaks with 2.5 ms.
    envelopePole = std::exp (-1.0 / (0.005 * sampleRate));
    // Both poles follow exp(-1/(T * rate)); at 48 kHz the envelope pole is exp(-1/240) ≈ 0.9958.
    fluxPole = std::exp (-1.0 / (0.0025 * sampleRate));

    const double p5 = envelopePole;
    // The scales go as 1/rate because the flux does: for a steady input x the integral settles at
    // x/(1 - fluxPole) ≈ 0.0025 * rate * x, so coreScale * a ≈ 0.75 x at any rate.
    coreScale = 300.0 / sampleRate;
    // The knee smoother uses the envelope's own time constant.
    kneeCoefficient = 1.0 - p5;
    kneeScale = 100.0 / sampleRate;
    fluxWeight = 500.0 / sampleRate;

    const auto quiet = design.quietLevelFilter (sampleRate);
    const auto loud = design.loudLevelFilter (sampleRate);

    // Clearing discards all previous channel state, so each prepare() starts from new
    // TransfoChannel objects.
    channels.clear();

    for (int i = 0; i < numChannels; ++i)
    {
        auto* channel = channels.add (new TransfoChannel());
        channel->levelFilter.setCoefficientRange (quiet, loud);
        channel->envelopeAttack = 1.0 - p5;
        channel->envelopeDecay = p5;
        channel->pole = fluxPole;

        if (design.peaks)
        {
            // Only the 15 kHz peak goes through belowNyquist: at a 24 kHz rate it is designed at
            // 0.49 * 24000 = 11760 Hz.
            channel->highPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, belowNyquist (15000.0, sampleRate), 0.5, powerOfTen (0.05)));
            channel->lowPeak.setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, 200.0, 0.5, powerOfTen (0.075)));
        }

        if (design.topShelfReferenceRate > 0.0)
        {
            const auto gain = (float) juce::Decibels::decibelsToGain (getTopShelfDecibels (sampleRate));
            // The shelf sits at 0.45 * rate with slope 0.1; its gain is the decibel value from
            // getTopShelfDecibels turned into a linear factor.
            channel->topShelf.setCoefficients (makeHighShelfWithSlope (sampleRate, 0.45 * sampleRate, 0.1, gain));
        }
    }
}


void TransformerStage::processChannel (float* samples, int numSamples, int channel)
{
    // A channel that was never prepared passes through untouched.
    auto* found = channels[channel];
    if (found == nullptr)
        return;

    TransfoChannel* states[] { found };
    float* blocks[] { samples };
    processLanes<OneLane> (states, blocks, numSamples);
}

void TransformerStage::processChannelPlain (float* samples, int numSamples, int channel) noexcept
{
    // An empty block leaves every memory alone, as the per-sample chain does.
    auto* state = channels[channel];
    if (state == nullptr || numSamples <= 0)
        return;

    auto& c = *state;

    // As in processFused's front(), the envelope reads the input before the level filter changes
    // it.
    for (int i = 0; i < numSamples; ++i)
    {
        c.envelope = std::abs ((double) samples[i]) * c.envelopeAttack + c.envelopeDecay * c.envelope;
        samples[i] = c.levelFilter.processSample (samples[i], rationalTanh (5.0 * c.envelope));
    }

    if (design.peaks)
    {
        c.highPeak.processSamples (samples, numSamples);
        c.lowPeak.processSamples (samples, numSamples);
    }

    const double p = c.pole;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = (double) samples[i];
        // Leaky integral of the filtered signal: the flux that the curve bends.
        const double a = c.integral = x + p * c.integral;
        double curve;

        if (design.fixedBend)
        {
            // For small a, tanh(k a)/k ≈ a and the curve's slope is outer - bend; once tanh
            // saturates, the bend term stops growing at bend/k and the slope returns to outer.
            curve = design.outer * a - design.bend * std::tanh (coreScale * a) / coreScale;
        }
        else
        {
            // The knee follows the same smoothed level as the fused path; a larger knee lowers
            // scale and widens the near-linear region.
            c.knee = std::abs (a * fluxWeight + x) * kneeCoefficient + (1.0 - kneeCoefficient) * c.knee;
            const double scale = kneeScale / atLeast (c.knee, 0.001);
            curve = design.outer * a - design.bend * rationalTanh (scale * a) / scale;
        }

        // Leaky differentiation undoes the integration: if curve were L * a, the output would be L
        // * (a - p * a_prev) = L * x.
        samples[i] = (float) (curve - p * c.lastCurve);
        c.lastCurve = curve;
    }

    if (design.topShelfReferenceRate > 0.0)
        c.topShelf.processSamples (samples, numSamples);

    if (design.trim)
        juce::FloatVectorOperations::multiply (samples, outputTrim, numSamples);
}

void TransformerStage::processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept
{
    // Only channels both prepared and supplied are processed, the smaller of count and
    // channels.size(); forChannelPairs picks the lane type handed to processLanes.
    xvk::forChannelPairs (channels.getRawDataPointer(), samples, juce::jmin (count, channels.size()), start,
                          [&] (auto lanes, auto* const* states, float* const* blocks)
                          {
                              processLanes<decltype (lanes)> (states, blocks, numSamples);
                          });
}

int TransformerStage::chainIndex (const TransfoDesign& design) noexcept
{
    // Bits: peaks 4, fixed bend 2, top shelf 1; peaks with a top shelf and no fixed bend gives 5,
    // the table's processFused<Lanes, true, false, true>, so the table in processLanes must keep
    // this order.
    return (design.peaks ? 4 : 0) | (design.fixedBend ? 2 : 0) | (design.topShelfReferenceRate > 0.0 ? 1 : 0);
}

template <typename Lanes>
void TransformerStage::processLanes (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept
{
    // One chain per design shape, by chainIndex(): peaks, fixed bend, top shelf.
    static constexpr Chain chains[] {
        &TransformerStage::processFused<Lanes, false, false, false>,
        &TransformerStage::processFused<Lanes, false, false, true>,
        &TransformerStage::processFused<Lanes, false, true,  false>,
        &TransformerStage::processFused<Lanes, false, true,  true>,
        &TransformerStage::processFused<Lanes, true,  false, false>,
        &TransformerStage::processFused<Lanes, true,  false, true>,
        &TransformerStage::processFused<Lanes, true,  true,  false>,
        &TransformerStage::processFused<Lanes, true,  true,  true>,
    };

    (this->*chains[chainIndex (design)]) (states, samples, numSamples);

    if (design.trim)
        for (int c = 0; c < Lanes::size; ++c)
            juce::FloatVectorOperations::multiply (samples[c], outputTrim, numSamples);
}

template <typename Lanes, bool peaks, bool fixedBend, bool topShelf>
void TransformerStage::processFused (TransfoChannel* const* states, float* const* samples, int numSamples) const noexcept
{
    using Double = typename Lanes::Double;
    using Float = typename Lanes::Float;

    // An empty block returns before the locks, the glide and the finishBlock() calls, so no filter
    // state is touched.
    if (numSamples <= 0)
        return;

    const auto perChannel = [states] (double TransfoChannel::* member) noexcept
    {
        return Lanes::doubles ([&] (int c) { return states[c]->*member; });
    };

    const Double attack = perChannel (&TransfoChannel::envelopeAttack), decay = perChannel (&TransfoChannel::envelopeDecay);
    const Double p = perChannel (&TransfoChannel::pole);
    const Double k = coreScale, g = kneeCoefficient, w = fluxWeight;
    const Double outer = design.outer, bend = design.bend;

    Double envelope = perChannel (&TransfoChannel::envelope);
    Double a = perChannel (&TransfoChannel::integral), y = perChannel (&TransfoChannel::lastCurve), m = perChannel (&TransfoChannel::knee);

    const auto biquads = [states] (FloatBiquad TransfoChannel::* member) noexcept
    {
        return Lanes::biquads ([&] (int c) -> const FloatBiquad& { return states[c]->*member; });
    };

    auto highPeak = biquads (&TransfoChannel::highPeak), lowPeak = biquads (&TransfoChannel::lowPeak);
    auto shelf = biquads (&TransfoChannel::topShelf);

    // The level filters' own locks, as processSample() takes them to install coefficients.
    ScopedSpinLocks<Lanes::size> locks;
    for (int c = 0; c < Lanes::size; ++c)
        locks.add (states[c]->levelFilter.getProcessLock());

    InterpolatedIIRFilter* levelFilters[Lanes::size];
    for (int c = 0; c < Lanes::size; ++c)
        levelFilters[c] = &states[c]->levelFilter;

    CoefficientGlide<Double, Float> level;
    // The memories returned by start() are updated by each process() call and handed to finish()
    // after the last sample.
    auto levelMemories = level.start (levelFilters);

    // Level filter and peaks: the core's input.
    const auto front = [&] (int i) noexcept
    {
        const Float in = Lanes::load (samples, i);
        // The envelope tracks the unfiltered input, so the level filter's own output never feeds
        // its control.
        envelope = absolute (toDouble (in)) * attack + decay * envelope;
        Float s = level.process (in, envelope, levelMemories);

        if constexpr (peaks)
            s = lowPeak.process (highPeak.process (s));

        return s;
    };

    // Leaky differentiation of the curve, then the top shelf.
    const auto back = [&] (int i, Double curve) noexcept
    {
        // y holds the previous curve for the leaky differentiation, so back() must run in sample
        // order.
        Float out = toFloat (curve - p * y);
        y = curve;

        if constexpr (topShelf)
            out = shelf.process (out);

        Lanes::store (samples, i, out);
    };

    if constexpr (fixedBend)
    {
        if (plainForm.get())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                a = toDouble (front (i)) + p * a;
                back (i, outer * a - bend * hyperbolicTangent (k * a) / k);
            }
        }
        else
        {
            // The curve does not feed back into the flux, so a stretch of
            // fluxes is found first and the tanh runs over all of it at once.
            constexpr int width = Lanes::size;
            // flux keeps each stretch's integrals for the outer term; bent holds k * a interleaved
            // by lane, width values per sample, for the one vector tanh call.
            Double flux[curveStretch];
            double bent[curveStretch * width];

            for (int start = 0; start < numSamples; start += curveStretch)
            {
                const int n = juce::jmin (curveStretch, numSamples - start);

                for (int i = 0; i < n; ++i)
                {
                    // front() runs for every sample of the stretch in order before the tanh, since
                    // it advances the envelope, level filter and peaks.
                    a = toDouble (front (start + i)) + p * a;
                    flux[i] = a;
                    Lanes::put (bent + width * i, k * a);
                }

                vectormath::tanhInPlace (bent, n * width);

                // (Times 1/k: within an ulp of the division, like the vector tanh itself.)
                const Double kInverse = 1.0 / coreScale;

                for (int i = 0; i < n; ++i)
                    back (start + i, outer * flux[i] - bend * (Lanes::get (bent + width * i) * kInverse));
            }
        }
    }
    else
    {
        // plainForm is read once per block, so a change takes effect at the next block.
        const bool plain = plainForm.get();
        const double qInverse = 1.0 / kneeScale;

        for (int i = 0; i < numSamples; ++i)
        {
            const Double x = toDouble (front (i));
            a = x + p * a;

            // The knee follows the flux plus the signal; floored so silence never divides by zero.
            m = absolute (a * w + x) * g + (1.0 - g) * m;
            const Double d = atLeast (m, 0.001);

            if (plain)
            {
                const Double c = kneeScale / d;
                back (i, outer * a - bend * rationalTanh (c * a) / c);
            }
            else
            {
                // In exact arithmetic this equals the plain branch's value, without dividing by d
                // (see kneeBend).
                back (i, outer * a - bend * kneeBend (a, d, kneeScale, qInverse));
            }
        }
    }

    level.finish (levelFilters, levelMemories);

    for (int c = 0; c < Lanes::size; ++c)
    {
        auto& state = *states[c];
        state.envelope = lane (envelope, c);
        state.integral = lane (a, c);
        state.lastCurve = lane (y, c);

        // Fixed-bend chains never update m, so the stored knee is left as it was.
        if constexpr (! fixedBend)
            state.knee = lane (m, c);
    }

    // Where each filter's own processSamples() call would have flushed.
    const auto giveBack = [states] (const auto& biquad, FloatBiquad TransfoChannel::* member) noexcept
    {
        // Each lane's two biquad memories return to its own filter before finishBlock().
        Lanes::unpack (biquad, [&] (int c, float v1, float v2)
        {
            auto& filter = states[c]->*member;
            filter.v1 = v1;
            filter.v2 = v2;
            filter.finishBlock();
        });
    };

    if constexpr (peaks)
    {
        giveBack (highPeak, &TransfoChannel::highPeak);
        giveBack (lowPeak, &TransfoChannel::lowPeak);
    }

    if constexpr (topShelf)
        giveBack (shelf, &TransfoChannel::topShelf);
}

//==============================================================================
VantorDornTransfo::VantorDornTransfo() noexcept : TransformerStage (dornDesign) {}
VantorPelkTransfo::VantorPelkTransfo() noexcept : TransformerStage (pelkDesign) {}
VantorCUVOTransfo::VantorCUVOTransfo() noexcept : TransformerStage (cuvoDesign) {}

} // namespace xvk
