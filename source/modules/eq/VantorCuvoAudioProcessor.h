#pragma once

#include "CuvoSettings.h"
#include "VantorCUVOFilters.h"

#include "dsp/AnalogNoise.h"
#include "dsp/TransformerStages.h"
#include "dsp/XVKHum.h"
#include "modules/FactoryPrograms.h"
#include "modules/ModuleProcessor.h"

#include <array>
#include <vector>

namespace VantorCUVO
{

/** The passive EQ module of the channel strip.

    Three band sets drive three filter stages: the stereo set equalises every
    channel alike; in mid/side mode (two channels only) the mid and side sets
    equalise the sum and the difference. Around the filters sit the analog
    entry (scale, noise, hum) and exit (headroom clip, transformer, unscale).

    Parameter and program changes recompute filter coefficients on the
    calling thread. A small lock keeps them apart from prepareToPlay and
    releaseResources, which rebuild the stages' channel states; the audio
    thread never takes it.
*/
class VantorCuvoAudioProcessor : public trivanta::ModuleProcessor
{
public:
    /** Local parameter indices: three blocks of nine band parameters (stereo,
        mid, side), then the three switches. */
    enum Parameter
    {
        hiAttenFreqParam = 0,
        hiAttenParam,
        hiBoostParam,
        hiFreqParam,
        hiQParam,
        loBoostParam,
        loFreqParam,
        loAttenParam,
        padParam,
        parametersPerSet,

        activeChannelParam = parametersPerSet * numBandSets,
        analogParam,
        onParam,
        numParameters
    };

    VantorCuvoAudioProcessor();
    ~VantorCuvoAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using trivanta::ModuleProcessor::processBlock;

    //==============================================================================
    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    juce::String getStateTag() const override { return "XVKCUVO500SETTINGS"; }
    xvk::XVKHum& getHum() noexcept override { return hum; }
    juce::String getParameterValueText (int index, float value) const override;
    float getParameterValueForText (int index, const juce::String& text) const override;

    /** True: every stage runs its plain form (the noise a draw at a time,
        the band sets filter by filter, the hum as first written, the
        transformer's plain curve) instead of the quicker ones. For checking them; set it before
        processing. */
    void setPlainForm (bool shouldBePlain) noexcept;

    /** Restarts the analog noise from a seed, so two runs can repeat each other. */
    void seedAnalogNoise (std::uint64_t seed) noexcept { noise = xvk::AnalogNoise (seed); }

    /** Pad: host value 0..1 spans -20..0 dB of linear input gain. */
    static double padFromValue (float value) noexcept;
    static float padToValue (double gain) noexcept;

    //==============================================================================
    /** The live settings, for the panel. */
    const CuvoSettings& getSettings() const noexcept { return settings; }

private:
    void loadProgram (int index) override;

    /** The switches are on from 0.5. */
    static bool switchFromHostValue (float value) noexcept { return value >= 0.5f; }

    /** A selector's step from a host value: "Hi frequency" in 7, the others
        in 3 (field is the index within a band set, or activeChannelParam). */
    static int stepFromHostValue (int field, float value) noexcept;

    /** The position names of a selector index, empty for other indices. */
    static juce::StringArray selectorNames (int index);

    static bool isParameterIndexOfSet (int index) noexcept { return index >= 0 && index < activeChannelParam; }

    /** Per-block copy of the settings the audio path reads. */
    struct BlockSettings
    {
        bool analog, midSide;
        float scale, unscale, stereoPad, midGain, sideGain;
    };

    void processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples,
                       const BlockSettings& block) noexcept;

    /** Recomputes the stage of a band set from it (call with stageLock held). */
    void applyBandSet (int set);

    /** Copies the analog switch into the stages (a plain flag, no lock needed). */
    void applyAnalogFlag();

    bool isTwoChannel() const noexcept { return getTotalNumInputChannels() == 2; }

    CuvoSettings settings;
    std::array<CuvoSettings, trivanta::numFactoryPrograms> programs;

    std::array<VantorCUVOFilters, numBandSets> filters;
    xvk::VantorCUVOTransfo transformer;
    xvk::XVKHum hum;
    xvk::AnalogNoise noise;
    xvk::Relaxed<bool> plainForm { false };

    // Sized in prepareToPlay; only the audio thread touches them afterwards.
    std::vector<float> midScratch, sideScratch;
    int pieceSize = 1;
    int preparedChannels = 0;

    juce::SpinLock stageLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorCuvoAudioProcessor)
};

} // namespace VantorCUVO
