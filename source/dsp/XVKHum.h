#pragma once

#include "FloatBiquad.h"
#include "Relaxed.h"
#include "XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace xvk
{

/** Faint 50 Hz mains hum: a +-3e-6 square wave coloured by five fixed filters
    into a buzz, added to the audio.

    processChannels() runs one generator (channel state 0) and adds the same
    block to every channel; processChannel() runs the channel's own state. Both
    start in phase after prepare() and so give the same hum on every channel.
    processEachChannel() is processChannel() for every channel in turn; while
    the channel states have only ever run together it generates the block once.

    The generated block lives in a scratch buffer sized by reserveScratch()
    (a default size after prepare() alone); longer blocks are generated in
    pieces of that size, with the same result, so processing never allocates.

    Generators that share a SharedPieces (the strip's three modules) take a
    piece another one has already made from exactly the same state instead
    of filtering it again: the hum depends on nothing but its state and the
    piece's length, so the samples are the same bits either way.
*/
class XVKHum : public XVKEffect
{
    struct HumChannel;

public:
    /** The last piece each attached generator made, with the state it began
        from and the state it left. Owned by whoever runs the generators, and
        used only on the thread that runs them. */
    class SharedPieces
    {
    public:
        static constexpr int maxGenerators = 3; // one per module of the strip

        SharedPieces();
        ~SharedPieces();

        /** Sizes the pieces kept; longer pieces are made without sharing.
            Call from prepareToPlay, never while processing. */
        void reserve (int maximumPieceSize);

    private:
        friend class XVKHum;
        struct Piece;

        int attach() noexcept;
        Piece* find (const HumChannel& start, double step, int numSamples) noexcept;

        std::vector<Piece> pieces;
        int capacity = 0;
        int attached = 0;
    };

    /** Lets this generator share pieces with the others attached to the same
        SharedPieces (at most SharedPieces::maxGenerators; further ones are
        left alone). Set it up before processing; the pieces must outlive the
        generator's processing. */
    void sharePiecesWith (SharedPieces& shared) noexcept;

    static constexpr int defaultScratchSize = 2048;
    static constexpr double frequency = 50.0;
    static constexpr double level = 3.0e-6;

    void prepare (double newSampleRate, int newNumChannels) override;
    void release() override;
    void processChannels (float* const* channels, int numSamples) override;
    void processChannel (float* samples, int numSamples, int channel) override;

    /** Same result as processChannel (channels[c] + startSample, numSamples, c)
        for c = 0 .. numChannelsToRun - 1. */
    void processEachChannel (float* const* channels, int numChannelsToRun, int startSample, int numSamples) noexcept override;

    /** Sizes the scratch block for the host's block size. Call from
        prepareToPlay, never while processing. */
    void reserveScratch (int maximumBlockSize);

    int getScratchSize() const noexcept { return (int) scratch.size(); }

    /** The plain form of processChannel(): the square wrapped by floor(),
        then each of the five filters over the block in turn as
        IIRFilter::processSamples() runs it. The same bits. Runs in pieces
        of the scratch with the flush at the block's end, as one whole-block
        pass has it, so it never allocates; shares no pieces. */
    void processChannelPlain (float* samples, int numSamples, int channel) noexcept;

    /** True: every entry runs the plain form on its channel states
        (processChannels() still adds state 0's hum to every channel). For
        checking the quicker forms; set it before processing. */
    void setPlainForm (bool shouldBePlain) noexcept { plainForm = shouldBePlain; }

    /** The raw square wave: advances phase by 50 * samplePeriod per sample
        and writes +level while the phase is below 0.5, -level above. */
    static void generateSquare (double& phase, double samplePeriod, float* out, int numSamples) noexcept;

    /** One step of the square: the phase moves on by step (50 Hz times the
        sample period), then the sample is +level below 0.5, -level above. */
    static float nextSquareSample (double& phase, double step) noexcept
    {
        phase = wrapPhase (phase + step);
        return phase < 0.5 ? (float) level : (float) -level;
    }

    /** The fractional part of a non-negative phase; the usual case of a phase
        below 2 without a floor() call, which is a library call on plain x86-64. */
    static double wrapPhase (double phase) noexcept
    {
        if (phase < 1.0)  return phase;
        if (phase < 2.0)  return phase - 1.0;
        return phase - std::floor (phase);
    }

    /** nextSquareSample() in its plain form: floor() every sample. */
    static float nextSquareSamplePlain (double& phase, double step) noexcept
    {
        phase = phase + step;
        phase = phase - std::floor (phase);
        return phase < 0.5 ? (float) level : (float) -level;
    }

private:
    struct HumChannel
    {
        double phase = 0.0;
        FloatBiquad colour[5];

        /** The same bits in every member: the same hum from here on. */
        bool isSameAs (const HumChannel&) const noexcept;
    };

    /** Generates the next numSamples (at most the scratch size) of a channel's
        coloured hum and returns where the samples are. */
    const float* renderHum (HumChannel&, int numSamples) noexcept;
    void filterSquare (HumChannel&, float* out, int numSamples) const noexcept;

    /** renderHum() in its plain form: the square, then each filter over the
        piece in turn (the flush waits for the block's end); never shared. */
    const float* renderHumPlain (HumChannel&, int numSamples) noexcept;

    static void finishBlock (HumChannel&) noexcept;

    /** Makes numSamples of a state's hum (plain: by renderHumPlain()) and
        adds it to every target from startSample. */
    void addHum (HumChannel&, float* const* targets, int numTargets, int startSample, int numSamples, bool plain) noexcept;

    /** processChannel() in either form. */
    void addToChannel (float* samples, int numSamples, int channel, bool plain) noexcept;

    double samplePeriod = 1.0 / 44100.0;
    juce::OwnedArray<HumChannel> states;
    std::vector<float> scratch;

    // True while every channel state has run exactly the same blocks since prepare().
    bool statesInStep = true;

    SharedPieces* sharedPieces = nullptr;
    int sharedSlot = -1;

    Relaxed<bool> plainForm { false };
};

} // namespace xvk
