#pragma once

#include "dsp/FloatBiquad.h"
#include "dsp/Relaxed.h"
#include "dsp/StageHelpers.h"
#include "dsp/XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace VantorDorn
{

/** Filter memories and coefficients of one channel of the preamp's tone stage. */
struct DornChannelFilters
{
    DornChannelFilters() noexcept;

    xvk::ChainableIIRFilter hiBoostPeak;
    xvk::OnePoleFilter loBoostLowpass;
    std::array<xvk::ChainableIIRFilter, 3> lowPassSections;
    std::array<xvk::OnePoleFilter, 4> lowPassPoles;
    std::array<xvk::ChainableIIRFilter, 3> highPassSections;
    xvk::OnePoleFilter highPassPole;
};

//==============================================================================
/** The preamp's tone stage: a broad high boost, a passive-style low boost, a
    low-pass and a high-pass, run in that order on each channel.

    Both boosts only add: the high boost is a wide peak whose contribution is
    (with the analog character on) gently saturated before it is added back,
    and the low boost is a parallel one-pole low-pass path whose corner and
    level come from a capacitor/potentiometer circuit model.

    The setters may run on a parameter thread while the audio thread processes:
    biquads are guarded by their own locks, everything else is a relaxed
    atomic. prepare(), release() and reserveScratch() must not overlap with
    processing or with a setter; the owning module makes sure of that.
*/
class VantorDornFilters : public xvk::XVKEffect
{
public:
    VantorDornFilters();
    ~VantorDornFilters() override;

    /** Replaces every channel state with a fresh one. Computes no coefficient:
        the owner calls the four setters afterwards. */
    void prepare (double newSampleRate, int newNumChannels) override;
    void release() override;
    void processChannel (float* samples, int numSamples, int channel) override;

    /** Channels run two at a time (at most the prepared number). */
    void processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept override;

    /** The plain form of processChannel(): each filter over the block in
        turn. Gives bit-identical results; kept as the reference the
        per-sample form is checked against. */
    void processChannelPlain (float* samples, int numSamples, int channel);

    /** True: processChannel() and processEachChannel() run the plain form.
        Set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept { plainForm = shouldBePlain; }

    bool hasFiniteState() const noexcept override;
    void resetState() noexcept override;

    /** Sizes the two scratch blocks of the equaliser for the largest block the
        host announced. Longer blocks still work: the equaliser then runs them
        in pieces of this size, so processing never allocates. */
    void reserveScratch (int maximumBlockSize);

    /** hiFreqIndex picks 6, 10 or 16 kHz (anything else 6 kHz); hiBoost 0..1
        runs linearly in gain from 0 to +6.5 dB. */
    void setHighBoost (int hiFreqIndex, double hiBoost);

    /** Centre of the high boost for a "Hi frequency" index: 6, 10, 16 kHz
        (6 kHz for other indices). */
    static double highBoostFrequency (int index) noexcept;

    /** lowFreqIndex picks the capacitor (anything else the largest); lowBoost
        0..1 is the potentiometer position. */
    void setLowBoost (int lowFreqIndex, double lowBoost);

    /** order 1..4 is a cascade of identical one-poles, 6 three biquads. */
    void setLowPass (double frequency, int order);

    /** order 1, 2, 3, 4 or 6; any other order keeps the previous realisation. */
    void setHighPass (double frequency, int order);

    double getLowBoostGain() const noexcept { return lowBoostGain.get(); }
    int getLowPassOrder() const noexcept { return lowPassOrder.get(); }
    int getHighPassOrder() const noexcept { return highPassOrder.get(); }
    int getNumChannelStates() const noexcept { return channelStates.size(); }

    // Written directly by the owner.
    xvk::Relaxed<bool> eqOn { false };
    xvk::Relaxed<bool> lowPassOn { false };
    xvk::Relaxed<bool> highPassOn { false };
    xvk::Relaxed<bool> analog { true };

private:
    template <typename Lanes>
    void processLanes (DornChannelFilters* const* states, float* const* x, int numSamples, bool plain) noexcept;

    /** Both boosts of one or two channels (Lanes) sample by sample; false
        (the peak switched off) leaves the samples alone. */
    template <typename Lanes>
    bool processBoostsFused (DornChannelFilters* const* states, float* const* x, int numSamples) noexcept;

    template <typename Lanes, bool saturate>
    void runBoosts (DornChannelFilters* const* states, float* const* x, int numSamples, int flushEvery, float boostGain) noexcept;

    /** Both boosts of one channel, filter by filter. */
    void processBoosts (DornChannelFilters& state, float* samples, int numSamples) noexcept;

    /** The low-pass and high-pass of one channel. */
    void processCuts (DornChannelFilters& state, float* samples, int numSamples) noexcept;

    juce::OwnedArray<DornChannelFilters> channelStates;
    xvk::Relaxed<double> lowBoostGain { 0.0 };
    xvk::Relaxed<int> lowPassOrder { 0 };
    xvk::Relaxed<int> highPassOrder { 0 };

    std::vector<float> boostScratch, lowScratch;
    xvk::Relaxed<bool> plainForm { false };

    JUCE_LEAK_DETECTOR (VantorDornFilters)
};

} // namespace VantorDorn
