#include "VantorDornFilters.h"

#include "dsp/LanePair.h"
#include "dsp/NyquistGuard.h"

#include <cmath>
#include <type_traits>

namespace VantorDorn
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    constexpr int defaultScratchSize = 1024;

    /** Capacitor of the passive low-boost circuit, in farad. */
    double lowBoostCapacitance (int index) noexcept
    {
        switch (index)
        {
            case 1:  return 4.7e-7;
            case 2:  return 2.2e-7;
            default: return 6.9e-7;
        }
    }

    constexpr double highBoostQ = 0.44;
    constexpr double maxHighBoost = 2.113489039836647; // 10^0.325, +6.5 dB

    // Butterworth sections; the third-order high-pass is deliberately not one.
    constexpr double butterworth6[] { 0.5176, 0.7071, 1.9319 };
    constexpr double butterworth4[] { 0.5412, 1.3065 };
    constexpr double butterworth2 = 0.7071;
    constexpr double thirdOrderQ = 1.0;
} // namespace

DornChannelFilters::DornChannelFilters() noexcept
{
    // The low-boost path starts as a plain low-pass, the high-pass pole as a
    // pass-through (its high-pass output is then the input itself).
    loBoostLowpass.setCoefficients (0.1, 0.9);
    highPassPole.setCoefficients (0.0, 0.0);
}

//==============================================================================
VantorDornFilters::VantorDornFilters()
{
    reserveScratch (defaultScratchSize);
}

VantorDornFilters::~VantorDornFilters() = default;

void VantorDornFilters::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    channelStates.clear();

    for (int i = 0; i < newNumChannels; ++i)
        channelStates.add (new DornChannelFilters());
}

void VantorDornFilters::release()
{
    channelStates.clear();
}

bool VantorDornFilters::hasFiniteState() const noexcept
{
    for (const auto* state : channelStates)
    {
        bool finite = state->hiBoostPeak.hasFiniteMemories()
                      && xvk::allFiniteValues (state->loBoostLowpass.y, state->highPassPole.y);

        for (size_t i = 0; i < 3; ++i)
            finite = finite && state->lowPassSections[i].hasFiniteMemories() && state->highPassSections[i].hasFiniteMemories();

        for (const auto& pole : state->lowPassPoles)
            finite = finite && xvk::allFiniteValues (pole.y);

        if (! finite)
            return false;
    }

    return true;
}

void VantorDornFilters::resetState() noexcept
{
    for (auto* state : channelStates)
    {
        state->hiBoostPeak.reset();
        state->loBoostLowpass.y = 0.0;

        for (size_t i = 0; i < 3; ++i)
        {
            state->lowPassSections[i].reset();
            state->highPassSections[i].reset();
        }

        for (auto& pole : state->lowPassPoles)
            pole.y = 0.0;

        state->highPassPole.y = 0.0;
    }
}

void VantorDornFilters::reserveScratch (int maximumBlockSize)
{
    const auto size = (size_t) juce::jmax (1, maximumBlockSize);
    boostScratch.assign (size, 0.0f);
    lowScratch.assign (size, 0.0f);
}

//==============================================================================
double VantorDornFilters::highBoostFrequency (int index) noexcept
{
    switch (index)
    {
        case 1:  return 10000.0;
        case 2:  return 16000.0;
        default: return 6000.0;
    }
}

void VantorDornFilters::setHighBoost (int hiFreqIndex, double hiBoost)
{
    const double frequency = xvk::belowNyquist (highBoostFrequency (hiFreqIndex), sampleRate);
    const auto gain = (float) (1.0 + hiBoost * (maxHighBoost - 1.0));
    const auto coefficients = juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, highBoostQ, gain);

    for (auto* state : channelStates)
        state->hiBoostPeak.setCoefficients (coefficients);
}

void VantorDornFilters::setLowBoost (int lowFreqIndex, double lowBoost)
{
    const double C = lowBoostCapacitance (lowFreqIndex);
    const double R = 10000.0 * lowBoost;

    // Pot in parallel with 20 kohm, loaded by 11 kohm, after 28 dB of make-up.
    const double Rp = R > 0.0 ? 1.0 / (1.0 / R + 5e-5) : 0.0;
    const double K = juce::Decibels::decibelsToGain (28.0);

    for (auto* state : channelStates)
    {
        if (lowBoost > 0.025)
        {
            // The pot's corner plus that of the fixed 5 kohm with the same C.
            const double corner = 1.0 / (2.0 * pi * R * C) + 1.0 / (C * 31415.926535897932);
            state->loBoostLowpass.setCorner (xvk::limitCorner (corner, sampleRate), sampleRate);
        }
        else
        {
            // Near the end stop the path is flat.
            state->loBoostLowpass.setCoefficients (1.0, 0.0);
        }

        lowBoostGain = K * Rp / (Rp + 11000.0) * 0.5;
    }
}

void VantorDornFilters::setLowPass (double frequency, int order)
{
    lowPassOrder = order;

    // Only the biquads need holding below Nyquist; the one-poles are stable at
    // any corner and keep the frequency as given.
    const double biquadFrequency = xvk::belowNyquist (frequency, sampleRate);

    for (auto* state : channelStates)
    {
        if (order == 6)
        {
            for (size_t i = 0; i < state->lowPassSections.size(); ++i)
                state->lowPassSections[i].setCoefficients (xvk::makeLowPassWithQ (sampleRate, butterworth6[i], biquadFrequency));
        }
        else
        {
            for (int j = 0; j < (int) state->lowPassPoles.size(); ++j)
            {
                auto& pole = state->lowPassPoles[(size_t) j];

                if (j < order)
                    pole.setCorner (frequency, sampleRate);
                else
                    pole.setCoefficients (1.0, 0.0);
            }
        }
    }
}

void VantorDornFilters::setHighPass (double frequency, int order)
{
    highPassOrder = order;

    if (order != 1 && order != 2 && order != 3 && order != 4 && order != 6)
        return;

    const double biquadFrequency = xvk::belowNyquist (frequency, sampleRate);

    for (auto* state : channelStates)
    {
        auto& sections = state->highPassSections;
        const auto section = [&] (double Q) { return xvk::makeHighPassWithQ (sampleRate, Q, biquadFrequency); };

        switch (order)
        {
            case 1:
                sections[0].makeInactive();
                sections[1].makeInactive();
                sections[2].makeInactive();
                break;
            case 2:
                sections[0].setCoefficients (section (butterworth2));
                sections[1].makeInactive();
                sections[2].makeInactive();
                break;
            case 3:
                sections[0].setCoefficients (section (thirdOrderQ));
                sections[1].makeInactive();
                sections[2].makeInactive();
                break;
            case 4:
                sections[0].setCoefficients (section (butterworth4[0]));
                sections[1].setCoefficients (section (butterworth4[1]));
                sections[2].makeInactive();
                break;
            default: // 6
                sections[0].setCoefficients (section (butterworth6[0]));
                sections[1].setCoefficients (section (butterworth6[1]));
                sections[2].setCoefficients (section (butterworth6[2]));
                break;
        }

        // Odd orders add the first-order pole; c0 = c1 = 0 makes it transparent.
        if (order == 1 || order == 3)
            state->highPassPole.setCorner (frequency, sampleRate);
        else
            state->highPassPole.setCoefficients (0.0, 0.0);
    }
}

//==============================================================================
void VantorDornFilters::processChannel (float* samples, int numSamples, int channel)
{
    DornChannelFilters* states[] { channelStates.getUnchecked (channel) };
    float* blocks[] { samples };
    processLanes<xvk::OneLane> (states, blocks, numSamples, plainForm.get());
}

void VantorDornFilters::processChannelPlain (float* samples, int numSamples, int channel)
{
    DornChannelFilters* states[] { channelStates.getUnchecked (channel) };
    float* blocks[] { samples };
    processLanes<xvk::OneLane> (states, blocks, numSamples, true);
}

void VantorDornFilters::processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept
{
    const bool plain = plainForm.get();

    xvk::forChannelPairs (channelStates.getRawDataPointer(), samples, juce::jmin (count, channelStates.size()), start,
                          [&] (auto lanes, auto* const* states, float* const* blocks)
                          {
                              processLanes<decltype (lanes)> (states, blocks, numSamples, plain);
                          });
}

template <typename Lanes>
void VantorDornFilters::processLanes (DornChannelFilters* const* states, float* const* x, int numSamples, bool plain) noexcept
{
    if (eqOn.get() && (plain || ! processBoostsFused<Lanes> (states, x, numSamples)))
        for (int c = 0; c < Lanes::size; ++c)
            processBoosts (*states[c], x[c], numSamples);

    for (int c = 0; c < Lanes::size; ++c)
        processCuts (*states[c], x[c], numSamples);
}

template <typename Lanes>
bool VantorDornFilters::processBoostsFused (DornChannelFilters* const* states, float* const* x, int numSamples) noexcept
{
    // The peak's own lock, as processSamples() takes it, for the whole block.
    xvk::ScopedSpinLocks<Lanes::size> locks;

    for (int c = 0; c < Lanes::size; ++c)
    {
        locks.add (states[c]->hiBoostPeak.getProcessLock());

        if (! states[c]->hiBoostPeak.isActive())
            return false;
    }

    const auto boostGain = (float) lowBoostGain.get();

    // Saturated, the peak runs (and flushes) in the scratch-sized pieces of
    // processBoosts(); plain, over the whole block.
    if (analog.get())
        runBoosts<Lanes, true> (states, x, numSamples, juce::jmax (1, (int) lowScratch.size()), boostGain);
    else
        runBoosts<Lanes, false> (states, x, numSamples, juce::jmax (1, numSamples), boostGain);

    return true;
}

/** processBoosts() sample by sample: the peak, its saturated contribution
    and the low-boost path keep their arithmetic, and the peak's memories are
    flushed where its own passes would flush them. */
template <typename Lanes, bool saturate>
void VantorDornFilters::runBoosts (DornChannelFilters* const* states, float* const* x, int numSamples,
                                   int flushEvery, float boostGain) noexcept
{
    using Float = typename Lanes::Float;

    auto peak = Lanes::biquads ([&] (int c) { return states[c]->hiBoostPeak.toBiquad(); });
    const auto lowPassOf = [states] (int c) -> xvk::OnePoleFilter& { return states[c]->loBoostLowpass; };
    xvk::OnePoleLowPass<Lanes> lowPass (lowPassOf);
    const Float gain = boostGain;

    // A flat peak at rest gives back its input exactly, so its contribution
    // is exactly the saturator's value at zero, and it stays at rest.
    const auto run = [&] (auto flatPeak) noexcept
    {
        const Float restBoost = xvk::saturateBoost (Float (0.0f));

        for (int start = 0; start < numSamples; start += flushEvery)
        {
            const int end = juce::jmin (numSamples, start + flushEvery);

            for (int i = start; i < end; ++i)
            {
                Float s = Lanes::load (x, i);

                s = xvk::boostSample<decltype (flatPeak)::value, saturate> (peak, s, restBoost);
                s = s + lowPass.process (s) * gain;
                Lanes::store (x, i, s);
            }

            peak.finishBlock();
        }
    };

    if (peak.passesUnchanged())
        run (std::true_type {});
    else
        run (std::false_type {});

    Lanes::unpack (peak, [&] (int c, float v1, float v2) { states[c]->hiBoostPeak.finishBlock (v1, v2); });
    lowPass.giveBack (lowPassOf);
}

void VantorDornFilters::processBoosts (DornChannelFilters& state, float* samples, int numSamples) noexcept
{
    const bool saturate = analog.get();
    const auto boostGain = (float) lowBoostGain.get();

    if (! saturate)
        state.hiBoostPeak.processSamples (samples, numSamples);

    // Only the scratch-using parts run in pieces, and only for blocks longer
    // than announced (a biquad settles its memories at the end of each call,
    // so the peak in place above and the filters below take the whole block).
    const int chunk = (int) lowScratch.size();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);

        if (saturate)
            xvk::addSaturatedBoost (state.hiBoostPeak, samples + start, boostScratch.data(), n);

        xvk::makeLowBoost (state.loBoostLowpass, samples + start, lowScratch.data(), n, boostGain);
        juce::FloatVectorOperations::add (samples + start, lowScratch.data(), n);
    }
}

void VantorDornFilters::processCuts (DornChannelFilters& state, float* samples, int numSamples) noexcept
{
    if (lowPassOn.get())
    {
        if (lowPassOrder.get() == 6)
        {
            for (auto& section : state.lowPassSections)
                section.processSamples (samples, numSamples);
        }
        else
        {
            for (auto& pole : state.lowPassPoles)
                pole.processLowPass (samples, numSamples);
        }
    }

    if (highPassOn.get())
    {
        for (auto& section : state.highPassSections)
            section.processSamples (samples, numSamples);

        state.highPassPole.processHighPass (samples, numSamples);
    }
}

} // namespace VantorDorn
