/*
 * Adds a faint coloured square-wave hum to audio blocks. Each channel state holds a phase and five
 * biquads. renderHum() takes one of three paths: it filters into the scratch buffer, it reuses a
 * piece another attached generator already made from a bit-identical state and step, or it fills
 * this generator's own slot in the SharedPieces. addHum() cuts long blocks into scratch-sized
 * pieces, adds each piece to every target and flushes the filters once at the end. While
 * statesInStep holds, processEachChannel() generates from state 0 only and copies its memories to
 * the other states.
 */
#include "XVKHum.h"

#include <cstring>

namespace xvk
{

// start and end are the states before and after making samples; find() matches on start, step and
// numSamples.
struct XVKHum::SharedPieces::Piece
{
    HumChannel start, end;
    double step = 0.0;
    int numSamples = 0;   // 0: nothing kept yet
    std::vector<float> samples;
};

XVKHum::SharedPieces::SharedPieces() : pieces ((size_t) maxGenerators) {}
XVKHum::SharedPieces::~SharedPieces() = default;

void XVKHum::SharedPieces::reserve (int maximumPieceSize)
{
    // A negative size clamps to 0, and then any piece of one or more samples exceeds capacity, so
    // renderHum() never shares.
    capacity = juce::jmax (0, maximumPieceSize);

    for (auto& piece : pieces)
    {
        piece.samples.assign ((size_t) capacity, 0.0f);
        piece.numSamples = 0;
    }
}

int XVKHum::SharedPieces::attach() noexcept
{
    // Slots go out as 0, 1, 2 in call order; the fourth caller gets -1.
    return attached < maxGenerators ? attached++ : -1;
}

XVKHum::SharedPieces::Piece* XVKHum::SharedPieces::find (const HumChannel& start, double step, int numSamples) noexcept
{
    // The step is compared by bits, so 0.0 and -0.0 count as different. Empty slots (numSamples 0)
    // never match, because addHum() asks for at least one sample.
    for (auto& piece : pieces)
        if (piece.numSamples == numSamples && std::memcmp (&piece.step, &step, sizeof (step)) == 0
            && piece.start.isSameAs (start))
            return &piece;

    return nullptr;
}

bool XVKHum::HumChannel::isSameAs (const HumChannel& other) const noexcept
{
    // Bits, not values: a zero's sign can matter to what follows.
    return std::memcmp (&phase, &other.phase, sizeof (phase)) == 0
           && std::memcmp (colour, other.colour, sizeof (colour)) == 0;
}

void XVKHum::sharePiecesWith (SharedPieces& shared) noexcept
{
    // With slot -1, sharedPieces stays null and every piece is filtered into the scratch buffer.
    sharedSlot = shared.attach();
    sharedPieces = sharedSlot >= 0 ? &shared : nullptr;
}

void XVKHum::generateSquare (double& phase, double samplePeriod, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = nextSquareSample (phase, frequency * samplePeriod);
}

void XVKHum::prepare (double newSampleRate, int newNumChannels)
{
    XVKEffect::prepare (newSampleRate, newNumChannels);
    // The per-sample phase step is 50 * samplePeriod, about 0.0011338 at 44100 Hz.
    samplePeriod = 1.0 / sampleRate;

    using C = juce::IIRCoefficients;
    const auto gain = [] (double exponent) { return (float) std::pow (10.0, exponent); };

    // Fresh states all start at phase 0 with silent filters, so they are identical and in step.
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

    // The scratch is sized only when empty, so a size set earlier by reserveScratch() survives
    // prepare().
    if (scratch.empty())
        reserveScratch (defaultScratchSize);
}

void XVKHum::release()
{
    states.clear();
}

void XVKHum::reserveScratch (int maximumBlockSize)
{
    // At least one sample, so addHum()'s loop always advances.
    scratch.assign ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
}

const float* XVKHum::renderHum (HumChannel& state, int numSamples) noexcept
{
    const double step = frequency * samplePeriod;

    // Not attached, or the piece is longer than the shared slots hold.
    if (sharedPieces == nullptr || numSamples > sharedPieces->capacity)
    {
        filterSquare (state, scratch.data(), numSamples);
        return scratch.data();
    }

    // The state jumps to the end the matching piece left, so it moves on exactly as if it had
    // filtered the piece itself.
    if (auto* made = sharedPieces->find (state, step, numSamples))
    {
        state = made->end;
        return made->samples.data();
    }

    // The start state is recorded before filterSquare() advances the state.
    auto& own = sharedPieces->pieces[(size_t) sharedSlot];
    own.start = state;
    own.step = step;
    filterSquare (state, own.samples.data(), numSamples);
    own.end = state;
    own.numSamples = numSamples;
    return own.samples.data();
}

void XVKHum::filterSquare (HumChannel& state, float* out, int numSamples) const noexcept
{
    // The square and the five filters in one pass: per filter the same
    // operations in the same order as IIRFilter::processSamples, sample by
    // sample, so the result equals five whole-block passes.
    const double step = frequency * samplePeriod;
    double phase = state.phase;

    // The filters work on local copies and are written back after the loop.
    FloatBiquad f[5];
    std::copy (std::begin (state.colour), std::end (state.colour), f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = nextSquareSample (phase, step);
        out[i] = f[4].process (f[3].process (f[2].process (f[1].process (f[0].process (x)))));
    }

    state.phase = phase;
    std::copy (std::begin (f), std::end (f), state.colour);
}

const float* XVKHum::renderHumPlain (HumChannel& state, int numSamples) noexcept
{
    const double step = frequency * samplePeriod;
    float* out = scratch.data();

    for (int i = 0; i < numSamples; ++i)
        out[i] = nextSquareSamplePlain (state.phase, step);

    // Each filter runs over the whole piece before the next filter starts.
    for (auto& filter : state.colour)
        for (int i = 0; i < numSamples; ++i)
            out[i] = filter.process (out[i]);

    return out;
}

void XVKHum::finishBlock (HumChannel& state) noexcept
{
    // Where IIRFilter::processSamples flushes tiny memories: once per block.
    for (auto& filter : state.colour)
        filter.finishBlock();
}

void XVKHum::addHum (HumChannel& state, float* const* targets, int numTargets, int startSample, int numSamples, bool plain) noexcept
{
    // Longer blocks than the scratch are made in pieces; the filters flush
    // their memories once, at the end of the whole block.
    const int chunk = getScratchSize();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        const float* hum = plain ? renderHumPlain (state, n) : renderHum (state, n);

        for (int t = 0; t < numTargets; ++t)
            juce::FloatVectorOperations::add (targets[t] + startSample + start, hum, n);
    }

    // The flush runs once per block, not once per piece, matching a single whole-block pass.
    finishBlock (state);
}

void XVKHum::processChannels (float* const* channels, int numSamples)
{
    // Nothing to run before prepare() or after release().
    auto* state = states[0];
    // An empty OwnedArray gives nullptr for index 0.
    if (state == nullptr)
        return;

    // Only state 0 moves on here.
    statesInStep = statesInStep && states.size() == 1;
    addHum (*state, channels, numChannels, 0, numSamples, plainForm.get());
}

void XVKHum::processChannel (float* samples, int numSamples, int channel)
{
    addToChannel (samples, numSamples, channel, plainForm.get());
}

void XVKHum::processChannelPlain (float* samples, int numSamples, int channel) noexcept
{
    addToChannel (samples, numSamples, channel, true);
}

void XVKHum::addToChannel (float* samples, int numSamples, int channel, bool plain) noexcept
{
    auto* state = states[channel];
    if (state == nullptr)
        return;

    // One state advancing alone breaks the lockstep whenever there is more than one state.
    statesInStep = statesInStep && states.size() == 1;

    float* const target[] { samples };
    addHum (*state, target, 1, 0, numSamples, plain);
}

void XVKHum::processEachChannel (float* const* channels, int numChannelsToRun, int startSample, int numSamples) noexcept
{
    // States that have always run together hold the same memories, so one of
    // them can make the block for all, and the others take over its memories.
    if (plainForm.get() || ! (statesInStep && numChannelsToRun == states.size() && numChannelsToRun > 1))
    {
        for (int ch = 0; ch < numChannelsToRun; ++ch)
            processChannel (channels[ch] + startSample, numSamples, ch);
        return;
    }

    auto& first = *states.getUnchecked (0);
    addHum (first, channels, numChannelsToRun, startSample, numSamples, false);

    // The others take state 0's memories, so all states stay bit-identical and still in step.
    for (int ch = 1; ch < numChannelsToRun; ++ch)
        *states.getUnchecked (ch) = first;
}

} // namespace xvk
