#pragma once

#include "dsp/FloatBiquad.h"
#include "dsp/Relaxed.h"
#include "dsp/StageHelpers.h"
#include "dsp/XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace VantorCUVO
{

/** Filters of one channel of the passive EQ, in the order they are run. */
struct CuvoChannelFilters
{
    CuvoChannelFilters() noexcept { loBoostLowpass.setCoefficients (0.1, 0.9); }

    xvk::ChainableIIRFilter hiAttenShelf;
    xvk::ChainableIIRFilter hiBoostPeak;
    xvk::OnePoleFilter loBoostLowpass;
    xvk::ChainableIIRFilter loAttenShelf;
};

/** The passive program equaliser: a low band that boosts and cuts at once, a
    resonant high boost with a bandwidth control and a high-shelf cut.

    The curves follow the component values of the passive circuit, so the low
    corners move with the amount of boost or cut. The owner recomputes the
    coefficients through the three setters after every prepare() and whenever
    a band setting changes; the setters may run on another thread than the
    audio, but never at the same time as prepare() or release().
*/
class VantorCUVOFilters : public xvk::XVKEffect
{
public:
    VantorCUVOFilters();
    ~VantorCUVOFilters() override;

    void prepare (double newSampleRate, int newNumChannels) override;
    void release() override;
    void processChannel (float* samples, int numSamples, int channel) override;

    /** The plain form of processChannel(): each filter over the whole piece
        in turn. Gives bit-identical results; kept as the reference the
        per-sample form is checked against. */
    void processChannelPlain (float* samples, int numSamples, int channel);

    /** True: processChannel() and processEachChannel() run the plain form.
        Set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept { plainForm = shouldBePlain; }

    bool hasFiniteState() const noexcept override;
    void resetState() noexcept override;

    /** Channels run two at a time (at most the prepared number). */
    void processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept override;

    /** Sizes the scratch blocks for the largest block the audio thread will
        pass (call it where allocating is allowed). Longer blocks are run in
        pieces of this size. */
    void reserveScratch (int maximumBlockSize);

    /** Low-shelf cut, the low-boost corner and the low-boost gain, from the
        "Lo frequency" index and the 0..1 boost and cut amounts. */
    void setLowSection (int loFreqIndex, double loBoost, double loAtten);

    /** The high peak from the "Hi frequency" index and the 0..1 boost and
        bandwidth amounts. */
    void setHighBoost (int hiFreqIndex, double hiBoost, double hiQ);

    /** The high-shelf cut from its frequency index and the 0..1 amount. */
    void setHighAttenuation (int hiAttenFreqIndex, double hiAtten);

    /** Positions of the "Hi frequency" and "Hi atten. freq." selectors. */
    static constexpr int numHighBoostFrequencies = 7;
    static constexpr int numHighAttenuationFrequencies = 3;

    /** The high boost's centre for an index (3 to 16 kHz) and the high
        shelf's corner (10, 15, 20 kHz); the first row's for other indices. */
    static double highBoostFrequency (int index) noexcept;
    static double highAttenuationFrequency (int index) noexcept;

    double getLowBoostGain() const noexcept { return lowBoostGain.get(); }

    /** Soft-saturates the high-boost contribution when true. */
    xvk::Relaxed<bool> analog { true };

private:
    /** The chain of one channel on a block no longer than the scratch, filter
        by filter. */
    void processPiece (CuvoChannelFilters& filters, float* x, int numSamples) noexcept;

    /** The chains of one or two channels (Lanes) sample by sample; false
        (filters switched off unusually) leaves the samples alone. */
    template <typename Lanes>
    bool processFused (CuvoChannelFilters* const* filters, float* const* x, int numSamples) noexcept;

    template <typename Lanes, bool saturate, bool lowCut>
    void runFused (CuvoChannelFilters* const* filters, float* const* x, int numSamples) noexcept;

    /** The chains of one or two channels in pieces of the scratch: fused,
        or (plain, or where the fused form declines) filter by filter. */
    template <typename Lanes>
    void processLanes (CuvoChannelFilters* const* filters, float* const* x, int numSamples, bool plain) noexcept;

    juce::OwnedArray<CuvoChannelFilters> channelStates;
    xvk::Relaxed<double> lowBoostGain { 0.0 };

    std::vector<float> boostScratch, lowScratch;
    xvk::Relaxed<bool> plainForm { false };

    JUCE_LEAK_DETECTOR (VantorCUVOFilters)
};

} // namespace VantorCUVO
