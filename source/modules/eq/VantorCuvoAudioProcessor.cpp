/*
 * Runs the passive EQ module: it maps host parameters and factory programs onto three band sets
 * (stereo, mid and side) and drives one filter stage per set. processBlock snapshots the live
 * settings into a BlockSettings and runs the buffer in pieces no longer than the prepared block
 * size. Each piece is scaled and given noise, then hum when analog is on, then either the stereo
 * pad and stereo stage or a mid/side encode, filter and decode, and finally the analog exit and
 * the non-finite recovery. setParameter, loadProgram and prepareToPlay recompute filter
 * coefficients under stageLock, which also guards the channel states that prepareToPlay and
 * releaseResources rebuild. prepareToPlay must run before processing, because it sizes the scratch
 * buffers and sets pieceSize and preparedChannels.
 */
#include "VantorCuvoAudioProcessor.h"

#include "dsp/AnalogPath.h"
#include "modules/ExactHostValue.h"
#include "modules/ParameterText.h"

namespace VantorCUVO
{

namespace
{
    using Param = VantorCuvoAudioProcessor;

    // Three sets of the same nine band settings (stereo, mid "M", side "S"),
    // then the mode selector and the two switches.
    using trivanta::continuous;
    using trivanta::onOffSwitch;
    using trivanta::positions;

    // Rows follow the Parameter enum, so a row's index is set * parametersPerSet + field, and the
    // three blocks of nine must stay in the same field order. Selector defaults of 0.5 land on the
    // middle step: 2 * 0.5 = 1 of 0..2, and 6 * 0.5 = 3 of 0..6 for "Hi frequency". A pad default
    // of 1.0 is 0 dB.
    constexpr std::array<trivanta::ModuleParameter, Param::numParameters> parameterTable {{
        { "HiAttenFreq",   "Hi atten. freq.",       0.5f, positions (3) },
        { "HiAtten",       "Hi attenuation",        0.0f, continuous },
        { "HiBoost",       "Hi boost",              0.0f, continuous },
        { "HiFreq",        "Hi frequency",          0.5f, positions (7) },
        { "HiQ",           "Hi Q",                  0.5f, continuous },
        { "LoBoost",       "Lo boost",              0.0f, continuous },
        { "LoFreq",        "Lo frequency",          0.5f, positions (3) },
        { "LoAtten",       "Lo attenuation",        0.0f, continuous },
        { "Pad",           "Pad",                   1.0f, continuous },
        { "HiAttenFreqM",  "Hi atten. freq. mid",   0.5f, positions (3) },
        { "HiAttenM",      "Hi attenuation mid",    0.0f, continuous },
        { "HiBoostM",      "Hi boost mid",          0.0f, continuous },
        { "HiFreqM",       "Hi frequency mid",      0.5f, positions (7) },
        { "HiQM",          "Hi Q mid",              0.5f, continuous },
        { "LoBoostM",      "Lo boost mid",          0.0f, continuous },
        { "LoFreqM",       "Lo frequency mid",      0.5f, positions (3) },
        { "LoAttenM",      "Lo attenuation mid",    0.0f, continuous },
        { "PadM",          "Pad mid",               1.0f, continuous },
        { "HiAttenFreqS",  "Hi atten. freq. side",  0.5f, positions (3) },
        { "HiAttenS",      "Hi attenuation side",   0.0f, continuous },
        { "HiBoostS",      "Hi boost side",         0.0f, continuous },
        { "HiFreqS",       "Hi frequency side",     0.5f, positions (7) },
        { "HiQS",          "Hi Q side",             0.5f, continuous },
        { "LoBoostS",      "Lo boost side",         0.0f, continuous },
        { "LoFreqS",       "Lo frequency side",     0.5f, positions (3) },
        { "LoAttenS",      "Lo attenuation side",   0.0f, continuous },
        { "PadS",          "Pad side",              1.0f, continuous },
        { "ActiveChannel", "Active channel",        0.0f, positions (3) },
        { "Analog",        "Analog",                1.0f, onOffSwitch },
        { "On",            "On",                    1.0f, onOffSwitch },
    }};

    /** The low band's positions as the panel marks them, and the modes. */
    const juce::StringArray lowFrequencyNames { "30 Hz", "60 Hz", "100 Hz" };
    // A step of the "Active channel" selector indexes these names; any nonzero step asks for
    // mid/side processing.
    const juce::StringArray activeChannelNames { "Stereo", "Mid", "Side" };

    // Only referenced inside jassert, which compiles away in release builds, hence maybe_unused.
    [[maybe_unused]] bool isBandParameter (int index) noexcept { return index >= 0 && index < Param::activeChannelParam; }

    //==============================================================================
    /** A band set as a program lists it: continuous values as float literals,
        the pad in dB. */
    struct ProgramBands
    {
        // The fields run in parameter order, so each row in makeFactoryPrograms reads hiAttenFreq,
        // hiAtten, hiBoost, hiFreq, hiQ, loBoost, loFreq, loAtten, pad in dB.
        int hiAttenFreq;
        float hiAtten, hiBoost;
        int hiFreq;
        float hiQ, loBoost;
        int loFreq;
        float loAtten, padDb;
    };

    // Selector steps are stored as given (0..2, or 0..6 for hiFreq), continuous amounts are
    // widened to double, and the pad is turned from dB into linear gain, e.g. -1.52 dB becomes
    // about 0.84.
    void assign (CuvoBandSet& set, const ProgramBands& p)
    {
        set.HiAttenFreq = p.hiAttenFreq;
        set.HiAtten = (double) p.hiAtten;
        set.HiBoost = (double) p.hiBoost;
        set.HiFreq = p.hiFreq;
        set.HiQ = (double) p.hiQ;
        set.LoBoost = (double) p.loBoost;
        set.LoFreq = p.loFreq;
        set.LoAtten = (double) p.loAtten;
        set.Pad = juce::Decibels::decibelsToGain ((double) p.padDb);
    }

    std::array<CuvoSettings, trivanta::numFactoryPrograms> makeFactoryPrograms()
    {
        // Value-initialised, so program 0 and every band set not assigned below keep the
        // CuvoSettings defaults.
        std::array<CuvoSettings, trivanta::numFactoryPrograms> p {};

        assign (p[1].bandSets[stereoSet], { 0, 0.584f, 0.5201152f, 0, 0.09667187f, 0.071f, 1, 0.027f, -1.52f });
        assign (p[2].bandSets[stereoSet], { 2, 0.0f, 0.143f, 3, 0.88671875f, 0.016f, 1, 0.0f, -1.04f });
        assign (p[3].bandSets[stereoSet], { 2, 0.0f, 1.0f, 2, 0.284f, 0.3625f, 1, 0.096999995f, -1.68f });
        assign (p[4].bandSets[stereoSet], { 2, 0.0f, 0.235f, 3, 1.0f, 0.025999999f, 2, 0.048f, -1.84f });
        assign (p[5].bandSets[stereoSet], { 1, 0.288f, 0.148f, 1, 1.0f, 0.044f, 2, 0.045f, -0.64f });
        assign (p[6].bandSets[stereoSet], { 1, 1.0f, 0.48966798f, 0, 1.0f, 0.0f, 1, 1.0f, 0.0f });

        // Widening: untouched mid, brighter side, both with the top shelf open.
        assign (p[7].bandSets[midSet], { 2, 0.0f, 0.0f, 3, 0.5f, 0.0f, 2, 0.0f, 0.0f });
        assign (p[7].bandSets[sideSet], { 2, 0.0f, 0.141f, 0, 0.732f, 0.0f, 2, 0.0f, -0.96f });
        // A nonzero active channel turns on mid/side mode; loadProgram drops it back to 0 on
        // anything but two input channels.
        p[7].activeChannel = (int) sideSet;

        assign (p[8].bandSets[stereoSet], { 1, 0.0703125f, 0.022f, 1, 1.0f, 0.022464845f, 0, 0.019535156f, 0.0f });
        assign (p[9].bandSets[stereoSet], { 1, 0.376f, 0.118f, 3, 1.0f, 0.05f, 2, 0.038f, 0.0f });
        assign (p[10].bandSets[stereoSet], { 2, 0.0f, 0.132f, 2, 0.8012656f, 0.027999999f, 2, 0.015f, 0.0f });

        return p;
    }
} // namespace

//==============================================================================
double VantorCuvoAudioProcessor::padFromValue (float value) noexcept
{
    // Value 0 gives -20 dB (gain 0.1), 0.5 gives -10 dB (about 0.316), and 1 gives 0 dB (gain 1).
    return juce::Decibels::decibelsToGain (-20.0 * (1.0 - (double) value));
}

float VantorCuvoAudioProcessor::padToValue (double gain) noexcept
{
    // The logarithm can land a hair outside the range at its ends.
    const auto estimate = (float) juce::jlimit (0.0, 1.0, 1.0 + juce::Decibels::gainToDecibels (gain) / 20.0);
    // The inverse of padFromValue: gain 0.1 gives 1 + (-20 / 20) = 0 and gain 1 gives 1, while
    // gains outside 0.1..1 are clamped. The estimate and the forward mapping are both handed to
    // exactHostValue.
    return trivanta::exactHostValue (estimate, gain, padFromValue);
}

// field must be the index within a set: passing a global index such as 12 ("Hi frequency mid")
// would fall to the 2.0 branch. For example, hiFreq at 0.5 gives 3.0, which roundedStep turns into
// a step.
int VantorCuvoAudioProcessor::stepFromHostValue (int field, float value) noexcept
{
    // The product is taken in single precision.
    return roundedStep ((field == hiFreqParam ? 6.0f : 2.0f) * value);
}

//==============================================================================
VantorCuvoAudioProcessor::VantorCuvoAudioProcessor()
    : ModuleProcessor (parameterTable),
      programs (makeFactoryPrograms())
{
}

VantorCuvoAudioProcessor::~VantorCuvoAudioProcessor() = default;

// Noise uses the processor's own plainForm flag, which processPiece passes to scaleAndAddNoise;
// the three filter stages, the hum and the transformer each get the flag directly.
void VantorCuvoAudioProcessor::setPlainForm (bool shouldBePlain) noexcept
{
    plainForm = shouldBePlain;

    for (auto& stage : filters)
        stage.setPlainForm (shouldBePlain);

    hum.setPlainForm (shouldBePlain);
    transformer.setPlainForm (shouldBePlain);
}

//==============================================================================
void VantorCuvoAudioProcessor::applyBandSet (int set)
{
    // Band sets and filter stages share their index, so set 0, 1 or 2 recomputes the stage of the
    // same set.
    const auto& bands = settings.bandSets[(size_t) set];
    auto& stage = filters[(size_t) set];

    stage.setLowSection (bands.LoFreq, bands.LoBoost, bands.LoAtten);
    stage.setHighBoost (bands.HiFreq, bands.HiBoost, bands.HiQ);
    stage.setHighAttenuation (bands.HiAttenFreq, bands.HiAtten);
}

void VantorCuvoAudioProcessor::applyAnalogFlag()
{
    // Written without stageLock; the flag only switches the high-boost saturation and holds no
    // channel state.
    for (auto& stage : filters)
        stage.analog = settings.analog.get();
}

void VantorCuvoAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Keeps setParameter and loadProgram from recomputing coefficients while the stages rebuild
    // their channel states.
    const juce::SpinLock::ScopedLockType lock (stageLock);
    const int numChannels = getTotalNumInputChannels();

    filters[stereoSet].prepare (sampleRate, numChannels);
    // The mid and side stages each filter one derived signal (sum or difference), so each is
    // prepared for a single channel.
    filters[midSet].prepare (sampleRate, 1);
    filters[sideSet].prepare (sampleRate, 1);
    transformer.prepare (sampleRate, numChannels);
    hum.prepare (sampleRate, numChannels);

    // At least 1, so the piece loop in processBlock still advances when the host reports a block
    // size of 0.
    pieceSize = juce::jmax (1, samplesPerBlock);
    for (auto& stage : filters)
        stage.reserveScratch (pieceSize);
    hum.reserveScratch (pieceSize);
    // Sized to pieceSize because processPiece writes at most pieceSize samples of mid and side.
    midScratch.assign ((size_t) pieceSize, 0.0f);
    sideScratch.assign ((size_t) pieceSize, 0.0f);
    preparedChannels = numChannels;

    // Mid/side needs exactly two channels, so any other layout falls back to stereo.
    if (numChannels != 2)
        settings.activeChannel = 0;

    // Preparing resets the stages, so all three sets are recomputed afterwards, and the analog
    // flag is copied again.
    for (int set = 0; set < numBandSets; ++set)
        applyBandSet (set);
    applyAnalogFlag();
}

void VantorCuvoAudioProcessor::releaseResources()
{
    if (keepsResourcesOnRelease())
        return;

    const juce::SpinLock::ScopedLockType lock (stageLock);

    // The transformer is not released here; with preparedChannels at 0, processBlock clamps its
    // channel count to 0 and processes nothing until the next prepare.
    for (auto& stage : filters)
        stage.release();
    hum.release();

    // Nothing to run until the next prepare (the transformer keeps its states).
    preparedChannels = 0;
}

//==============================================================================
void VantorCuvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numInputs = getTotalNumInputChannels();

    // Input is checked before the on switch, so non-finite samples are silenced even while the
    // module is off.
    xvk::silenceNonFiniteInput (buffer, numInputs);

    if (settings.on.get())
    {
        // The smallest of the input count, the buffer's channels and the prepared channels; it is
        // 0 after a release.
        const int numChannels = juce::jmin (numInputs, buffer.getNumChannels(), preparedChannels);
        const double scale = settings.internalScale.get();
        const auto& mid = settings.bandSets[midSet];
        const auto& side = settings.bandSets[sideSet];

        // A single snapshot per block, so a setting changed mid-block takes effect from the next
        // block. Mid and side gains include a factor 0.5: with unit pads mid = (L + R) / 2 and
        // side = (L - R) / 2, so the decode mid + side gives back L and mid - side gives back R.
        const BlockSettings block { settings.analog.get(),
                                    settings.activeChannel.get() != 0 && numInputs == 2 && numChannels == 2,
                                    (float) scale,
                                    (float) (1.0 / scale),
                                    (float) settings.bandSets[stereoSet].Pad.get(),
                                    (float) (mid.Pad.get() * 0.5),
                                    (float) (side.Pad.get() * 0.5) };

        // Blocks longer than announced run as consecutive prepared-size blocks.
        const int numSamples = buffer.getNumSamples();
        // For example, 1000 samples with pieceSize 512 run as pieces of 512 and 488.
        for (int start = 0; start < numSamples; start += pieceSize)
            processPiece (buffer, numChannels, start, juce::jmin (pieceSize, numSamples - start), block);
    }

    // Runs whether the module is on or off.
    clearExtraOutputs (buffer, numInputs, getTotalNumOutputChannels());
}

void VantorCuvoAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start,
                                             int numSamples, const BlockSettings& block) noexcept
{
    // Offsets each channel pointer by start, for the code that works on raw pointers.
    const auto channel = [&] (int c) { return buffer.getWritePointer (c, start); };

    // These pointers are not offset; the stage calls below take start separately.
    float* const* channels = buffer.getArrayOfWritePointers();
    // Scaling happens here on entry; the inverse scale is applied by leaveAnalogPath at the end of
    // the piece.
    xvk::scaleAndAddNoise (channels, numChannels, start, numSamples, block.scale, block.analog, plainForm.get(), noise);

    if (block.analog)
        hum.processEachChannel (channels, numChannels, start, numSamples);

    // In mid/side mode the stereo pad is not used; the mid and side pads are already folded into
    // midGain and sideGain.
    if (block.midSide)
    {
        float* left = channel (0);
        float* right = channel (1);
        float* mid = midScratch.data();
        float* side = sideScratch.data();

        for (int i = 0; i < numSamples; ++i)
        {
            mid[i] = (left[i] + right[i]) * block.midGain;
            side[i] = (left[i] - right[i]) * block.sideGain;
        }

        // Channel 0, since the mid and side stages were prepared for one channel each.
        filters[midSet].processChannel (mid, numSamples, 0);
        filters[sideSet].processChannel (side, numSamples, 0);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = mid[i] + side[i];
            right[i] = mid[i] - side[i];
        }
    }
    else
    {
        // The stereo pad is applied before the filters, on every processed channel.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channel (c), block.stereoPad, numSamples);

        filters[stereoSet].processEachChannel (channels, numChannels, start, numSamples);
    }

    xvk::leaveAnalogPath (channels, numChannels, start, numSamples, block.analog, transformer, block.unscale);

    // Passes the three filter stages and the transformer to recoverFromNonFinite, along with the
    // processed channels.
    xvk::XVKEffect* const stages[] { &filters[stereoSet], &filters[midSet], &filters[sideSet], &transformer };
    xvk::recoverFromNonFinite (channels, numChannels, start, numSamples, stages);
}

//==============================================================================
float VantorCuvoAudioProcessor::getParameter (int index)
{
    // Indices outside the table read as 0.
    if (! isParameterIndex (index))
        return 0.0f;

    // The 2 and 6 are the highest steps, the same spans stepFromHostValue multiplies by.
    if (index == activeChannelParam) return stepToValue (settings.activeChannel.get(), 2);
    if (index == analogParam)        return switchToValue (settings.analog.get());
    if (index == onParam)            return switchToValue (settings.on.get());

    // For example, index 14 gives set 14 / 9 = 1 (mid) and field 14 % 9 = 5 (loBoostParam).
    const auto& bands = settings.bandSets[(size_t) (index / parametersPerSet)];

    switch (index % parametersPerSet)
    {
        case hiAttenFreqParam: return stepToValue (bands.HiAttenFreq.get(), 2);
        case hiAttenParam:     return (float) bands.HiAtten.get();
        case hiBoostParam:     return (float) bands.HiBoost.get();
        case hiFreqParam:      return stepToValue (bands.HiFreq.get(), 6);
        case hiQParam:         return (float) bands.HiQ.get();
        case loBoostParam:     return (float) bands.LoBoost.get();
        case loFreqParam:      return stepToValue (bands.LoFreq.get(), 2);
        case loAttenParam:     return (float) bands.LoAtten.get();
        // The pad is stored as linear gain, so it is mapped back to 0..1.
        case padParam:         return padToValue (bands.Pad.get());
        default:               return 0.0f;
    }
}

void VantorCuvoAudioProcessor::setParameter (int index, float value)
{
    // Selector steps round the product taken in single precision.
    if (! isParameterIndex (index))
        return;

    // The global index is passed as the field; it differs from hiFreqParam, so the step is taken
    // from 2 * value.
    if (index == activeChannelParam)
    {
        // One channel has no mid/side.
        settings.activeChannel = isTwoChannel() ? stepFromHostValue (index, value) : 0;
        return;
    }

    if (index == onParam)
    {
        settings.on = switchFromHostValue (value);
        return;
    }

    if (index == analogParam)
    {
        // Takes effect at once in the stages through applyAnalogFlag, with no lock.
        settings.analog = switchFromHostValue (value);
        applyAnalogFlag();
        return;
    }

    // Past the three switches, every valid index is a band parameter, 0..26.
    jassert (isBandParameter (index));
    const int set = index / parametersPerSet;
    const int field = index % parametersPerSet;
    auto& bands = settings.bandSets[(size_t) set];

    switch (field)
    {
        case hiAttenFreqParam: bands.HiAttenFreq = stepFromHostValue (field, value); break;
        case hiAttenParam:     bands.HiAtten = (double) value; break;
        case hiBoostParam:     bands.HiBoost = (double) value; break;
        case hiFreqParam:      bands.HiFreq = stepFromHostValue (field, value); break;
        case hiQParam:         bands.HiQ = (double) value; break;
        case loBoostParam:     bands.LoBoost = (double) value; break;
        case loFreqParam:      bands.LoFreq = stepFromHostValue (field, value); break;
        case loAttenParam:     bands.LoAtten = (double) value; break;
        // Returns before the stage update because the pad is not part of any coefficient;
        // processBlock reads it into BlockSettings.
        case padParam:         bands.Pad = padFromValue (value); return; // applied per block
        default:               return;
    }

    // The mid and side stages only follow live while mid/side is possible;
    // otherwise the next prepare or program change picks the values up.
    if (set != stereoSet && ! isTwoChannel())
        return;

    // The stage is recomputed from the set's current values under the lock,
    // so concurrent changes of one section cannot leave it half-updated.
    const juce::SpinLock::ScopedLockType lock (stageLock);
    auto& stage = filters[(size_t) set];

    // Only the section that owns the field is recomputed; the default branch covers loBoost,
    // loFreq and loAtten, since the pad has already returned.
    switch (field)
    {
        case hiAttenFreqParam:
        case hiAttenParam:
            stage.setHighAttenuation (bands.HiAttenFreq, bands.HiAtten);
            break;

        case hiBoostParam:
        case hiFreqParam:
        case hiQParam:
            stage.setHighBoost (bands.HiFreq, bands.HiBoost, bands.HiQ);
            break;

        default:
            stage.setLowSection (bands.LoFreq, bands.LoBoost, bands.LoAtten);
            break;
    }
}

// Names are built from the same frequency functions the filters use, so the labels follow the
// steps they select.
juce::StringArray VantorCuvoAudioProcessor::selectorNames (int index)
{
    juce::StringArray names;

    if (index == activeChannelParam)
        return activeChannelNames;

    // Outside the band sets no selector names exist; an empty list tells callers the parameter is
    // continuous or a switch.
    if (! isParameterIndexOfSet (index))
        return names;

    switch (index % parametersPerSet)
    {
        case hiAttenFreqParam:
            for (int step = 0; step < VantorCUVOFilters::numHighAttenuationFrequencies; ++step)
                names.add (trivanta::text::hertz (VantorCUVOFilters::highAttenuationFrequency (step)));
            break;

        case hiFreqParam:
            for (int step = 0; step < VantorCUVOFilters::numHighBoostFrequencies; ++step)
                names.add (trivanta::text::hertz (VantorCUVOFilters::highBoostFrequency (step)));
            break;

        case loFreqParam:
            names = lowFrequencyNames;
            break;

        default:
            break;
    }

    return names;
}

juce::String VantorCuvoAudioProcessor::getParameterValueText (int index, float value) const
{
    namespace text = trivanta::text;

    if (index == analogParam || index == onParam)
        return text::onOff (switchFromHostValue (value));

    if (! isParameterIndex (index))
        return {};

    // The active-channel selector keeps its global index, so stepFromHostValue takes its 2.0
    // branch; band parameters use their field within the set.
    const int field = index == activeChannelParam ? index : index % parametersPerSet;

    if (const auto names = selectorNames (index); ! names.isEmpty())
        return names[namedStep (stepFromHostValue (field, value), names.size())];

    if (field == padParam)
        return text::decibels (juce::Decibels::gainToDecibels (padFromValue (value)));

    // The remaining parameters are continuous amounts, shown through panelScale.
    return text::panelScale (value);
}

float VantorCuvoAudioProcessor::getParameterValueForText (int index, const juce::String& text) const
{
    if (index == analogParam || index == onParam)
        return switchValueForText (index, text);

    if (! isParameterIndex (index))
        return 0.0f;

    if (const auto names = selectorNames (index); ! names.isEmpty())
        return selectorValueForText (index, text, names);

    const auto number = trivanta::text::parseNumber (text);

    // Text that does not parse yields the parameter's default.
    if (! number)
        return defaultOf (index);

    // Pad text is in dB, and anything at or below -100 dB counts as gain 0, which padToValue
    // clamps to 0. Other amounts are read on a 0..10 scale, so "5" gives 0.5, and the result is
    // clamped to 0..1.
    const double value = index % parametersPerSet == padParam ? padToValue (juce::Decibels::decibelsToGain (*number, -100.0))
                                                              : *number / 10.0;
    return (float) juce::jlimit (0.0, 1.0, value);
}

//==============================================================================
void VantorCuvoAudioProcessor::loadProgram (int index)
{
    // The lock is held for the whole load because applyBandSet requires it, and the copy replaces
    // every setting, the on and analog switches included.
    const juce::SpinLock::ScopedLockType lock (stageLock);
    settings = programs[(size_t) index];

    // Mid/side needs two channels (program 7 asks for it).
    if (! isTwoChannel())
        settings.activeChannel = 0;

    for (int set = 0; set < numBandSets; ++set)
        applyBandSet (set);
    applyAnalogFlag();
}

} // namespace VantorCUVO
