#include "XVKHum.h"

namespace xvk
{

void XVKHum::generateSquare (double& phase, double samplePeriod, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = nextSquareSample (phase, frequency * samplePeriod);
}

void XVKHum::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);
    samplePeriod = 1.0 / sampleRate;

    using C = juce::IIRCoefficients;
    const auto gain = [] (double exponent) { return (float) std::pow (10.0, exponent); };

    states.clear();
    statesInStep = true;

    for (int i = 0; i < numChannels; ++i)
    {
        auto* state = states.add (new HumChannel());
        state->colour[0].setCoefficients (C::makeHighPass (sampleRate, 150.0));
        state->colour[1].setCoefficients (C::makePeakFilter (sampleRate, 200.0, 1.0, gain (0.5)));
        state->colour[2].setCoefficients (C::makePeakFilter (sampleRate, 600.0, 5.0, gain (0.5)));
        state->colour[3].setCoefficients (C::makePeakFilter (sampleRate, 1000.0, 5.0, gain (0.45)));
        state->colour[4].setCoefficients (C::makePeakFilter (sampleRate, 1400.0, 5.0, gain (0.35)));
    }

    if (scratch.empty())
        reserveScratch (defaultScratchSize);

    prepareReplay();
}

void XVKHum::prepareReplay()
{
    settledPeriod.clear();
    replayStart = -1;

    if (! replay.get())
        return;

    const double periodLength = sampleRate / frequency;
    if (states.isEmpty() || ! (periodLength >= 2.0 && periodLength <= 65536.0 && periodLength == std::floor (periodLength)))
        return;

    // The phase drifts by rounding, but only by parts in 1e14 per period:
    // after the first period the square repeats sample for sample. That is
    // checked here over the settling time and a few periods after it.
    const int period = (int) periodLength;
    const int checkedPeriods = settlingPeriods + 5;
    std::vector<float> square ((size_t) period * (size_t) checkedPeriods);
    double phase = 0.0;
    generateSquare (phase, samplePeriod, square.data(), (int) square.size());

    for (size_t i = (size_t) period; i + (size_t) period < square.size(); ++i)
        if (square[i] != square[i + (size_t) period])
            return;

    // The filters from rest, as a fresh channel runs them, up to the end of
    // the last settling period; that period is the one replayed.
    FloatBiquad filters[5];
    std::copy (std::begin (states.getUnchecked (0)->colour), std::end (states.getUnchecked (0)->colour), filters);

    for (auto& filter : filters)
        filter.resetMemories();

    settledPeriod.resize ((size_t) period);
    const int settled = period * settlingPeriods;

    for (int i = 0; i < settled; ++i)
    {
        float y = square[(size_t) i];
        for (auto& filter : filters)
            y = filter.process (y);

        if (i >= settled - period)
            settledPeriod[(size_t) (i - (settled - period))] = y;

        if ((i + 1) % period == 0)
            for (auto& filter : filters)
                filter.finishBlock();
    }

    replayStart = settled;
}

void XVKHum::release()
{
    states.clear();
}

void XVKHum::reserveScratch (int maximumBlockSize)
{
    scratch.assign ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
}

void XVKHum::renderHum (HumChannel& state, int numSamples) noexcept
{
    float* out = scratch.data();

    // Filtered: everything, or up to the replay.
    const bool replays = replayStart >= 0 && replay.get();
    const int filtered = replays ? (int) juce::jlimit<juce::int64> (0, numSamples, replayStart - state.position) : numSamples;

    if (filtered > 0)
    {
        // The square and the five filters in one pass: per filter the same
        // operations in the same order as IIRFilter::processSamples, sample by
        // sample, so the result equals five whole-block passes.
        const double step = frequency * samplePeriod;
        double phase = state.phase;

        FloatBiquad f[5];
        std::copy (std::begin (state.colour), std::end (state.colour), f);

        for (int i = 0; i < filtered; ++i)
        {
            const float x = nextSquareSample (phase, step);
            out[i] = f[4].process (f[3].process (f[2].process (f[1].process (f[0].process (x)))));
        }

        state.phase = phase;
        state.position += filtered;
        std::copy (std::begin (f), std::end (f), state.colour);
    }

    // The settled period, from where this channel stands in it.
    const int period = (int) settledPeriod.size();

    for (int i = filtered; i < numSamples;)
    {
        const int index = (int) (state.position - replayStart);
        const int n = juce::jmin (numSamples - i, period - index);
        std::copy (settledPeriod.data() + index, settledPeriod.data() + index + n, out + i);
        i += n;
        state.position = index + n == period ? replayStart : state.position + n;
    }
}

void XVKHum::finishBlock (HumChannel& state) noexcept
{
    // Where IIRFilter::processSamples flushes tiny memories: once per block.
    for (auto& filter : state.colour)
        filter.finishBlock();
}

void XVKHum::addHum (HumChannel& state, float* const* targets, int numTargets, int startSample, int numSamples) noexcept
{
    // Longer blocks than the scratch are made in pieces; the filters flush
    // their memories once, at the end of the whole block.
    const int chunk = getScratchSize();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        renderHum (state, n);

        for (int t = 0; t < numTargets; ++t)
            juce::FloatVectorOperations::add (targets[t] + startSample + start, scratch.data(), n);
    }

    finishBlock (state);
}

void XVKHum::processChannels (float* const* channels, int numSamples)
{
    // Nothing to run before prepare() or after release().
    auto* state = states[0];
    if (state == nullptr)
        return;

    // Only state 0 moves on here.
    statesInStep = statesInStep && states.size() == 1;
    addHum (*state, channels, numChannels, 0, numSamples);
}

void XVKHum::processChannel (float* samples, int numSamples, int channel)
{
    auto* state = states[channel];
    if (state == nullptr)
        return;

    statesInStep = statesInStep && states.size() == 1;

    float* const target[] { samples };
    addHum (*state, target, 1, 0, numSamples);
}

void XVKHum::processEachChannel (float* const* channels, int numChannelsToRun, int startSample, int numSamples) noexcept
{
    // States that have always run together hold the same memories, so one of
    // them can make the block for all, and the others take over its memories.
    if (! (statesInStep && numChannelsToRun == states.size() && numChannelsToRun > 1))
    {
        for (int ch = 0; ch < numChannelsToRun; ++ch)
            processChannel (channels[ch] + startSample, numSamples, ch);
        return;
    }

    auto& first = *states.getUnchecked (0);
    addHum (first, channels, numChannelsToRun, startSample, numSamples);

    for (int ch = 1; ch < numChannelsToRun; ++ch)
        *states.getUnchecked (ch) = first;
}

} // namespace xvk
