#pragma once

#include "VantorPelkCircuit.h"
#include "VantorPelkLoopObserver.h"

#include "dsp/Relaxed.h"
#include "dsp/XVKEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace VantorPelk
{

/** The gain stage of the compressor: a feedback compressor around a voltage-
    controlled gain cell, solved per sample.

    Each channel's detector listens after its own gain cell, so the gain and
    the detector depend on each other within a sample. That loop is solved by
    bisection before the timing capacitors move on. Signals are in the module's
    internal scale (volts of the circuit).

    The settings fields are written by the owner from any thread and picked up
    at the start of the next block.

    The circuit's parts and values are in VantorPelkCircuit.h, the plain form
    (the bisection the fast path is checked against) in VantorPelkPlainSolver,
    the two-lane fast path in VantorPelkSse2Solver.cpp.
*/
class VantorPelkCompression : public xvk::XVKEffect
{
public:
    static constexpr int tableSize = circuit::gainTableSize;
    static constexpr double maxCellGain = circuit::maxCellGain;

    VantorPelkCompression();
    ~VantorPelkCompression() override;

    void prepare (double newSampleRate, int newNumChannels) override;
    void release() override;

    /** Processes all prepared channels together (the stereo link needs every
        channel's sample at once). */
    void processChannels (float* const* channels, int numSamples) override;

    /** The engine never runs one channel on its own. */
    void processChannel (float*, int, int) override {}

    /** The plain form of processChannels(): a full bisection for every sample.
        What the fast path is checked against: its answers to the loop are
        within 1e-6 relative of these, its samples within 1e-5 of the
        module's full scale. */
    void processChannelsPlain (float* const* channels, int numSamples);

    /** Makes processChannels() itself run the plain form, for comparing a
        whole module with its plain form. */
    void setPlainForm (bool shouldBePlain) noexcept { plainForm = shouldBePlain; }

    bool hasFiniteState() const noexcept override;

    /** Capacitors back at the rest voltage, amplifier and side chain at 0. */
    void resetState() noexcept override;

    /** Has the audio thread call resetState() at the start of its next block
        (any thread). The capacitors start at the rest voltage of the settings
        in force when prepare() runs and take seconds to drift to another; a
        restored session must sound the same whether the host prepared before
        or after restoring it. */
    void restartAtRest() noexcept { pendingRestart.store (true); }

    /** Number of channel states: 0 before prepare() and after release(). */
    int getNumChannelStates() const noexcept { return states.size(); }

    /** Selects the detector gain, bias and rest voltage for a ratio setting
        (0, 1, 2), scaled by biasTrim. Other values change nothing but are kept. */
    void setRatioMode (int mode, bool force);

    /** Side-chain high-pass: 0 off, 1 at 100 Hz, 2 at 300 Hz. The filters are
        cleared and re-tuned by the audio thread at its next block. */
    void setHpfMode (int mode, bool force);

    /** Mean over the channels of the deepest gain reduction in the last block,
        in dB (0 or below, never under -100). */
    double gainReductionDb() const noexcept;

    /** Cell gain stored for a table index (0 V at index 0, -2 V at the end). */
    float getTableEntry (int index) const noexcept { return gainTable[(size_t) index]; }

    /** Cell gain for a control voltage, as the loop reads it. */
    double lookupGain (double controlVoltage) const noexcept;

    const PelkChannelState* getChannelState (int channel) const noexcept { return states[channel]; }

    /** Has processChannels() tell an observer of each answer its fast path
        gives to the loop (a test's, never the audio thread's in use); null
        for none. */
    void setLoopObserver (LoopObserver* observer) noexcept { loopObserver = observer; }

    //==============================================================================
    // Settings, written by the owner.
    xvk::Relaxed<int> ratioMode { 0 };
    xvk::Relaxed<int> hpfMode { 0 };
    xvk::Relaxed<double> inputGain { 1.0 };
    xvk::Relaxed<double> outputGain { 1.0 };
    xvk::Relaxed<double> biasTrim { circuit::defaultBiasTrim };
    xvk::Relaxed<double> sideChainGain { circuit::ratioSettings[0].sideChainGain };
    xvk::Relaxed<double> bias { circuit::defaultBias };
    xvk::Relaxed<double> restVoltage { circuit::defaultRestVoltage };
    xvk::Relaxed<double> attackResistance { circuit::defaultAttackResistance };
    xvk::Relaxed<double> releaseResistance { circuit::defaultReleaseResistance };
    xvk::Relaxed<double> mix { 1.0 };
    xvk::Relaxed<double> link { 0.5 };

private:
    struct BlockSettings;
    struct ChannelStep;
    struct LanePair;
    struct PairSettings;

    void process (float* const* channels, int numSamples, bool plain);
    BlockSettings startBlock();
    void installFilterMode (int mode);

    // The plain form (VantorPelkPlainSolver).
    void processPlain (float* const* channels, int numSamples, const BlockSettings&) noexcept;
    void processSamplePlain (float* const* channels, int sample, double mean, const BlockSettings&) noexcept;
    void beginStep (PelkChannelState&, const BlockSettings&, double x, double mean, ChannelStep&) const noexcept;
    float finishStep (PelkChannelState&, const BlockSettings&, const ChannelStep&, double g) const noexcept;

    // The fast path (VantorPelkSse2Solver.cpp).
    void preparePairs (int channelCount);
    void forgetPairSettling() noexcept;
    void processFast (float* const* channels, int numSamples, const BlockSettings&) noexcept;
    template <bool onePair>
    void processPairs (float* const* channels, int numSamples, const BlockSettings&) noexcept;
    void stepPair (LanePair&, const PairSettings&, float* const* channels, int sample, double mean) noexcept;
    void stepPairPlain (LanePair&, const PairSettings&, float* const* channels, int sample, double mean) noexcept;

    juce::OwnedArray<PelkChannelState> states;
    // Defined in the fast path's file, the one place LanePair is complete.
    struct PairsDeleter { void operator() (LanePair*) const noexcept; };
    std::unique_ptr<LanePair[], PairsDeleter> pairs; // the fast path's working copies, two channels each
    std::array<float, tableSize> gainTable {};
    const double* wideTable = nullptr;  // the same entries as doubles, shared by every engine
    static const double* wideGainTable();
    double tableScale = circuit::tableReadScale;
    bool tableIsMonotonic = false;
    LoopObserver* loopObserver = nullptr;
    bool plainForm = false;

    // Filter mode waiting for the audio thread, or noFilterChange.
    static constexpr int noFilterChange = -1;
    std::atomic<int> pendingFilterMode { noFilterChange };

    std::atomic<bool> pendingRestart { false };

    JUCE_LEAK_DETECTOR (VantorPelkCompression)
};

} // namespace VantorPelk
