#pragma once

#include "NonFinite.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace xvk
{

/** One step of IIRFilter::processSamples() on any sample type: float, or
    several channels' floats side by side. */
template <typename Sample>
Sample biquadStep (const Sample (&c)[5], Sample& v1, Sample& v2, Sample in) noexcept
{
    const Sample out = c[0] * in + v1;
    v1 = c[1] * in - c[3] * out + v2;
    v2 = c[2] * in - c[4] * out;
    return out;
}

/** A juce::IIRFilter's arithmetic one sample at a time, without its lock, so
    several filters can run in one per-sample loop. process() does what
    IIRFilter::processSamples() does per sample; finishBlock() flushes tiny
    memories as processSamples() does at the end of each call. */
struct FloatBiquad
{
    float c[5] {};
    float v1 = 0.0f, v2 = 0.0f;

    void setCoefficients (const juce::IIRCoefficients& design) noexcept
    {
        for (int k = 0; k < 5; ++k)
            c[k] = design.coefficients[k];
    }

    float process (float in) noexcept { return biquadStep (c, v1, v2, in); }

    /** One whole IIRFilter::processSamples() call: every sample, then the flush. */
    void processSamples (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = process (samples[i]);

        finishBlock();
    }

    void finishBlock() noexcept
    {
        JUCE_SNAP_TO_ZERO (v1);
        JUCE_SNAP_TO_ZERO (v2);
    }

    bool hasFiniteMemories() const noexcept { return allFiniteValues (v1, v2); }
    void resetMemories() noexcept           { v1 = v2 = 0.0f; }

    /** True for a flat design (b0 = 1, b1 = a1, b2 = a2, as a peak or shelf
        of gain 1 comes out) with both memories zero. Then every output equals
        its input (up to the sign of a zero: in + 0, and b1 in - a1 in is 0)
        and the memories stay zero, so running it may be skipped. */
    bool passesUnchanged() const noexcept { return isFlatAtRest (c[0], c[1], c[2], c[3], c[4], v1, v2); }

    /** The test behind passesUnchanged(), for one lane of any layout. */
    static bool isFlatAtRest (float b0, float b1, float b2, float a1, float a2, float m1, float m2) noexcept
    {
        return b0 == 1.0f && b1 == a1 && b2 == a2 && m1 == 0.0f && m2 == 0.0f;
    }
};

/** A juce::IIRFilter whose blocks a per-sample chain can run in its place:
    it hands out its lock, its coefficients and memories as a FloatBiquad,
    and takes the memories back flushed as processSamples() leaves them. */
class ChainableIIRFilter : public juce::IIRFilter
{
public:
    juce::SpinLock& getProcessLock() noexcept { return processLock; }

    /** An inactive filter leaves the samples alone in processSamples(). */
    bool isActive() const noexcept { return active; }

    FloatBiquad toBiquad() const noexcept
    {
        FloatBiquad biquad;

        for (int k = 0; k < 5; ++k)
            biquad.c[k] = coefficients.coefficients[k];

        biquad.v1 = v1;
        biquad.v2 = v2;
        return biquad;
    }

    bool hasFiniteMemories() const noexcept { return allFiniteValues (v1, v2); }

    void finishBlock (float newV1, float newV2) noexcept
    {
        JUCE_SNAP_TO_ZERO (newV1);
        JUCE_SNAP_TO_ZERO (newV2);
        v1 = newV1;
        v2 = newV2;
    }
};

/** Holds several spin locks at once: taken in the order added, given back
    in reverse. */
template <int maxLocks>
class ScopedSpinLocks
{
public:
    ScopedSpinLocks() = default;
    ScopedSpinLocks (const ScopedSpinLocks&) = delete;
    ScopedSpinLocks& operator= (const ScopedSpinLocks&) = delete;

    ~ScopedSpinLocks()
    {
        while (count > 0)
            locks[--count]->exit();
    }

    void add (juce::SpinLock& lock) noexcept
    {
        jassert (count < maxLocks);
        lock.enter();
        locks[count++] = &lock;
    }

private:
    juce::SpinLock* locks[maxLocks] {};
    int count = 0;
};

} // namespace xvk
