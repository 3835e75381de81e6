#include "VantorCUVOFilters.h"

#include "../../dsp/LanePair.h"
#include "../../dsp/NyquistGuard.h"

#include <array>
#include <cmath>
#include <type_traits>

namespace VantorCUVO
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** Below this a boost or cut control counts as off. */
    constexpr double engageThreshold = 0.0025;

    constexpr int defaultScratchSize = 512;

    struct LowBandRow
    {
        double boostCapacitance, attenCapacitance; // farad
    };

    constexpr std::array<LowBandRow, 3> lowBandRows { { { 6.9e-7, 6.6e-8 },
                                                        { 4.7e-7, 3.3e-8 },
                                                        { 2.2e-7, 1.5e-8 } } };

    constexpr std::array<double, VantorCUVOFilters::numHighBoostFrequencies> highBoostFrequencies { 3000.0, 4000.0, 5000.0, 6000.0, 8000.0, 10000.0, 16000.0 };

    struct HighAttenRow
    {
        double frequency, fullCutDb;
    };

    constexpr std::array<HighAttenRow, VantorCUVOFilters::numHighAttenuationFrequencies> highAttenRows { { { 10000.0, -15.0 },
                                                            { 15000.0, -12.0 },
                                                            { 20000.0, -5.0 } } };

    /** A table row, or row 0 for an index the table does not have. */
    template <typename Row, size_t size>
    const Row& rowOrFirst (const std::array<Row, size>& table, int index) noexcept
    {
        return index >= 0 && index < (int) size ? table[(size_t) index] : table[0];
    }
} // namespace

double VantorCUVOFilters::highBoostFrequency (int index) noexcept
{
    return rowOrFirst (highBoostFrequencies, index);
}

double VantorCUVOFilters::highAttenuationFrequency (int index) noexcept
{
    return rowOrFirst (highAttenRows, index).frequency;
}

VantorCUVOFilters::VantorCUVOFilters()
{
    reserveScratch (defaultScratchSize);
}

VantorCUVOFilters::~VantorCUVOFilters() = default;

void VantorCUVOFilters::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);

    channelStates.clear();
    for (int i = 0; i < newNumChannels; ++i)
        channelStates.add (new CuvoChannelFilters());
}

void VantorCUVOFilters::release()
{
    channelStates.clear();
}

bool VantorCUVOFilters::hasFiniteState() const noexcept
{
    for (const auto* state : channelStates)
        if (! (state->hiAttenShelf.hasFiniteMemories() && state->hiBoostPeak.hasFiniteMemories()
               && state->loAttenShelf.hasFiniteMemories() && xvk::allFiniteValues (state->loBoostLowpass.y)))
            return false;

    return true;
}

void VantorCUVOFilters::resetState() noexcept
{
    for (auto* state : channelStates)
    {
        state->hiAttenShelf.reset();
        state->hiBoostPeak.reset();
        state->loBoostLowpass.y = 0.0;
        state->loAttenShelf.reset();
    }
}

void VantorCUVOFilters::reserveScratch (int maximumBlockSize)
{
    const auto size = (size_t) juce::jmax (1, maximumBlockSize);
    boostScratch.assign (size, 0.0f);
    lowScratch.assign (size, 0.0f);
}

//==============================================================================
void VantorCUVOFilters::setLowSection (int loFreqIndex, double loBoost, double loAtten)
{
    if (channelStates.isEmpty())
        return;

    const auto& row = rowOrFirst (lowBandRows, loFreqIndex);
    const double cb = row.boostCapacitance;
    const double ca = row.attenCapacitance;

    // The cut's corner and depth follow the attenuation pot against the
    // shelving capacitor.
    const bool cutEngaged = loAtten > engageThreshold;
    juce::IIRCoefficients cut;

    if (cutEngaged)
    {
        const double fA = (2.0 * loAtten + 2.0) / (2.0 * pi * ca * (100000.0 * loAtten + 4000.0));
        const double gain = 6900.0 / (100000.0 * loAtten + 6900.0);
        cut = xvk::makeLowShelfWithSlope (sampleRate, xvk::limitCorner (fA, sampleRate), 0.45, (float) gain);
    }

    // The boost corner sums those of the boost capacitor with the pot and
    // with a fixed 5k.
    const bool boostEngaged = loBoost > engageThreshold;
    double fB = 0.0;

    if (boostEngaged)
        fB = xvk::limitCorner (1.0 / (2.0 * pi * cb * 10000.0 * loBoost) + 1.0 / (cb * 31415.926535897932), sampleRate);

    for (auto* state : channelStates)
    {
        if (cutEngaged)
            state->loAttenShelf.setCoefficients (cut);
        else
            state->loAttenShelf.makeInactive();

        if (boostEngaged)
            state->loBoostLowpass.setCorner (fB, sampleRate);
        else
            state->loBoostLowpass.setCoefficients (1.0, 0.0);
    }

    // Boost level: the pot in parallel with 20k, into an 11k load, after
    // the 28 dB make-up amplifier; the cut pot loads it further.
    const double r = 10000.0 * loBoost;
    const double rp = r > 0.0 ? 1.0 / (1.0 / r + 5e-5) : 0.0;
    double gain = 25.118864315095795 * rp / (rp + 11000.0) * 0.5;

    if (loAtten > 0.0)
        gain /= (1.0 + 0.4 * loAtten);

    lowBoostGain = gain;
}

void VantorCUVOFilters::setHighBoost (int hiFreqIndex, double hiBoost, double hiQ)
{
    if (channelStates.isEmpty())
        return;

    const double fc = highBoostFrequency (hiFreqIndex);

    // Towards high frequencies the resonance gets narrower and stronger.
    const double fcScaled = fc * 2.5e-5;
    const double g = 1.0 / (1.0 + fcScaled * fcScaled);
    const double q = (0.75 - 0.32 * hiQ) / g;
    const double maxBoostDb = 6.5 * (1.0 + 0.85 * g * (1.0 - hiQ));
    const double maxGain = juce::Decibels::decibelsToGain (maxBoostDb);
    const auto gain = (float) (1.0 + hiBoost * (maxGain - 1.0));

    const auto peak = juce::IIRCoefficients::makePeakFilter (sampleRate, xvk::belowNyquist (fc, sampleRate), q, gain);

    for (auto* state : channelStates)
        state->hiBoostPeak.setCoefficients (peak);
}

void VantorCUVOFilters::setHighAttenuation (int hiAttenFreqIndex, double hiAtten)
{
    if (channelStates.isEmpty())
        return;

    const auto& row = rowOrFirst (highAttenRows, hiAttenFreqIndex);

    // The shelf gain moves linearly, not in dB, towards the full cut.
    const auto gain = (float) (1.0 + hiAtten * (juce::Decibels::decibelsToGain (row.fullCutDb) - 1.0));
    const auto shelf = xvk::makeHighShelfWithSlope (sampleRate, xvk::belowNyquist (row.frequency, sampleRate), 0.5, gain);

    for (auto* state : channelStates)
        state->hiAttenShelf.setCoefficients (shelf);
}

//==============================================================================
void VantorCUVOFilters::processChannel (float* samples, int numSamples, int channel)
{
    auto* filters = channelStates[channel];
    jassert (filters != nullptr);

    if (filters == nullptr)
        return;

    CuvoChannelFilters* states[] { filters };
    float* blocks[] { samples };
    processLanes<xvk::OneLane> (states, blocks, numSamples, plainForm.get());
}

void VantorCUVOFilters::processChannelPlain (float* samples, int numSamples, int channel)
{
    if (auto* filters = channelStates[channel])
        for (int start = 0; start < numSamples; start += (int) boostScratch.size())
            processPiece (*filters, samples + start, juce::jmin ((int) boostScratch.size(), numSamples - start));
}

void VantorCUVOFilters::processEachChannel (float* const* samples, int count, int start, int numSamples) noexcept
{
    const bool plain = plainForm.get();

    xvk::forChannelPairs (channelStates.getRawDataPointer(), samples, juce::jmin (count, channelStates.size()), start,
                          [&] (auto lanes, auto* const* states, float* const* blocks)
                          {
                              processLanes<decltype (lanes)> (states, blocks, numSamples, plain);
                          });
}

template <typename Lanes>
void VantorCUVOFilters::processLanes (CuvoChannelFilters* const* filters, float* const* x, int numSamples, bool plain) noexcept
{
    // Blocks beyond the scratch size run in pieces, as if the host had sent
    // shorter blocks.
    const int pieceSize = (int) boostScratch.size();

    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const int n = juce::jmin (pieceSize, numSamples - start);
        float* pieces[Lanes::size];

        for (int c = 0; c < Lanes::size; ++c)
            pieces[c] = x[c] + start;

        if (plain || ! processFused<Lanes> (filters, pieces, n))
            for (int c = 0; c < Lanes::size; ++c)
                processPiece (*filters[c], pieces[c], n);
    }
}

template <typename Lanes>
bool VantorCUVOFilters::processFused (CuvoChannelFilters* const* filters, float* const* x, int numSamples) noexcept
{
    // The filters' own locks, as processSamples() takes them, for the whole
    // piece. The high filters are always designed; the low cut is switched
    // off (inactive) while it is not engaged, for every channel alike.
    // The switches are read only once every lock is held: a design on
    // another thread may be switching the low cut on or off meanwhile.
    xvk::ScopedSpinLocks<3 * Lanes::size> locks;

    for (int c = 0; c < Lanes::size; ++c)
        for (auto* filter : { &filters[c]->hiAttenShelf, &filters[c]->hiBoostPeak, &filters[c]->loAttenShelf })
            locks.add (filter->getProcessLock());

    const bool lowCut = filters[0]->loAttenShelf.isActive();

    for (int c = 0; c < Lanes::size; ++c)
    {
        const auto& f = *filters[c];

        if (! f.hiAttenShelf.isActive() || ! f.hiBoostPeak.isActive() || f.loAttenShelf.isActive() != lowCut)
            return false;
    }

    const bool saturate = analog.get();

    if (lowCut)
    {
        if (saturate) runFused<Lanes, true, true> (filters, x, numSamples);
        else          runFused<Lanes, false, true> (filters, x, numSamples);
    }
    else
    {
        if (saturate) runFused<Lanes, true, false> (filters, x, numSamples);
        else          runFused<Lanes, false, false> (filters, x, numSamples);
    }

    return true;
}

/** processPiece() sample by sample: each filter keeps its arithmetic, and
    the memories are flushed at the end as each filter's own pass would. */
template <typename Lanes, bool saturate, bool lowCut>
void VantorCUVOFilters::runFused (CuvoChannelFilters* const* filters, float* const* x, int numSamples) noexcept
{
    using Float = typename Lanes::Float;

    const auto biquads = [filters] (xvk::ChainableIIRFilter CuvoChannelFilters::* member) noexcept
    {
        return Lanes::biquads ([&] (int c) { return (filters[c]->*member).toBiquad(); });
    };

    auto hiAtten = biquads (&CuvoChannelFilters::hiAttenShelf);
    auto hiBoost = biquads (&CuvoChannelFilters::hiBoostPeak);
    auto loAtten = biquads (&CuvoChannelFilters::loAttenShelf);

    const auto lowPassOf = [filters] (int c) -> xvk::OnePoleFilter& { return filters[c]->loBoostLowpass; };
    xvk::OnePoleLowPass<Lanes> lowPass (lowPassOf);
    const Float gain = (float) lowBoostGain.get();

    // A flat filter at rest gives back its input exactly and stays at rest,
    // so a flat shelf is skipped and a flat peak adds exactly the saturator's
    // value at zero.
    const auto run = [&] (auto flatShelf, auto flatPeak) noexcept
    {
        const Float restBoost = xvk::saturateBoost (Float (0.0f));

        for (int i = 0; i < numSamples; ++i)
        {
            Float s = Lanes::load (x, i);

            if constexpr (! decltype (flatShelf)::value)
                s = hiAtten.process (s);

            // Only what the peak adds goes through the saturator.
            s = xvk::boostSample<decltype (flatPeak)::value, saturate> (hiBoost, s, restBoost);

            // The boost path taps the signal after the high section and is added
            // back after the low cut.
            const Float boost = lowPass.process (s) * gain;

            if constexpr (lowCut)
                s = loAtten.process (s);

            s = s + boost;
            Lanes::store (x, i, s);
        }
    };

    const bool flatShelf = hiAtten.passesUnchanged(), flatPeak = hiBoost.passesUnchanged();

    if (flatShelf)
    {
        if (flatPeak) run (std::true_type {}, std::true_type {});
        else          run (std::true_type {}, std::false_type {});
    }
    else
    {
        if (flatPeak) run (std::false_type {}, std::true_type {});
        else          run (std::false_type {}, std::false_type {});
    }

    const auto giveBack = [filters] (const auto& biquad, xvk::ChainableIIRFilter CuvoChannelFilters::* member) noexcept
    {
        Lanes::unpack (biquad, [&] (int c, float v1, float v2) { (filters[c]->*member).finishBlock (v1, v2); });
    };

    giveBack (hiAtten, &CuvoChannelFilters::hiAttenShelf);
    giveBack (hiBoost, &CuvoChannelFilters::hiBoostPeak);

    if constexpr (lowCut)
        giveBack (loAtten, &CuvoChannelFilters::loAttenShelf);

    lowPass.giveBack (lowPassOf);
}

void VantorCUVOFilters::processPiece (CuvoChannelFilters& filters, float* x, int numSamples) noexcept
{
    filters.hiAttenShelf.processSamples (x, numSamples);

    if (! analog.get())
    {
        filters.hiBoostPeak.processSamples (x, numSamples);
    }
    else
    {
        // Only what the peak adds goes through the saturator.
        xvk::addSaturatedBoost (filters.hiBoostPeak, x, boostScratch.data(), numSamples);
    }

    // The boost path taps the signal after the high section and is added
    // back after the low cut.
    xvk::makeLowBoost (filters.loBoostLowpass, x, lowScratch.data(), numSamples, (float) lowBoostGain.get());
    filters.loAttenShelf.processSamples (x, numSamples);
    juce::FloatVectorOperations::add (x, lowScratch.data(), numSamples);
}

} // namespace VantorCUVO
