#include "PelkAudioProcessor.h"

#include "dsp/AnalogPath.h"
#include "modules/ParameterText.h"

#include <cmath>

namespace VantorPelk
{

namespace
{
    using trivanta::continuous;
    using trivanta::onOffSwitch;
    using trivanta::positions;

    constexpr std::array<trivanta::ModuleParameter, PelkAudioProcessor::numParameters> parameterTable {{
        { "Input",       "Input",              0.075f, continuous },
        { "Output",      "Output",             0.075f, continuous },
        { "Attack",      "Attack",             1.0f,   positions (3) },
        { "Release",     "Release",            0.0f,   positions (3) },
        { "Mix",         "Mix",                1.0f,   continuous },
        { "Ratio",       "Ratio",              0.0f,   positions (3) },
        { "HPF",         "High pass filter",   0.0f,   positions (3) },
        { "ContAttack",  "Continuous attack",  0.5f,   continuous },
        { "ContRelease", "Continuous release", 0.5f,   continuous },
        { "StereoLink",  "StereoLink",         0.5f,   continuous },
        { "Bypass",      "Bypass",             0.0f,   onOffSwitch },
        { "ContOn",      "Continuous ON",      0.0f,   onOffSwitch },
        { "LinkOn",      "Link ON",            0.0f,   onOffSwitch },
        { "AnalogOn",    "Analog ON",          1.0f,   onOffSwitch },
    }};

    /** The ratio and side-chain filter positions as the panel marks them. */
    const juce::StringArray ratioNames { "4:1", "12:1", "100:1" };
    const juce::StringArray sideChainFilterNames { "Off", "100 Hz", "300 Hz" };

    /** The controls of the continuous timing: a 100 kohm and a 5 Mohm
        potentiometer, with 470 ohm and 270 kohm across their turned-in parts. */
    constexpr double attackTrack = 100000.0, attackParallelConductance = 0.002127659574468085;
    constexpr double releaseTrack = 5000000.0, releaseParallelConductance = 3.7037037037037037e-06;

    /** A three-position switch from a host value: floor(v * 2) in single
        precision. Values outside 0..1 give steps outside 0..2, which the
        module stores but which change nothing; the conversion is kept
        defined for any input. */
    int stepFromHostValue (float value) noexcept
    {
        const float step = std::floor (value * 2.0f);

        constexpr auto limit = (float) trivanta::ModuleProcessor::stepLimit;

        if (! (step > -limit)) // also NaN
            return -trivanta::ModuleProcessor::stepLimit;

        return step < limit ? (int) step : trivanta::ModuleProcessor::stepLimit;
    }

    /** A record with the values of one program row. The float columns are
        single-precision constants; "Default" passes exact doubles. */
    PelkSettings makeProgram (double input, double output, int attack, int release, double mix, int ratio, int hpf,
                              double contAttack, double contRelease, double stereoLink,
                              bool contOn, bool linkOn, double biasTrim)
    {
        PelkSettings s;
        s.input = input;
        s.output = output;
        s.attackStep = attack;
        s.releaseStep = release;
        s.mix = mix;
        s.ratioStep = ratio;
        s.hpfStep = hpf;
        s.contAttack = contAttack;
        s.contRelease = contRelease;
        s.stereoLink = stereoLink;
        s.bypass = false;
        s.contOn = contOn;
        s.linkOn = linkOn;
        s.analogOn = true;
        s.biasTrim = biasTrim;
        s.internalScale = 7.65;
        return s;
    }

    std::array<PelkSettings, trivanta::numFactoryPrograms> makeFactoryPrograms()
    {
        constexpr double trim = 0.528f;

        return {{
            makeProgram (0.075, 0.075, 2, 0, 1.0, 0, 0, 0.5, 0.5, 0.5, false, false, 0.544), // Default
            makeProgram (0.056f, 0.095000006f, 1, 0, 0.716f, 1, 0, 0.5f, 0.5f, 0.5f, false, false, trim),
            makeProgram (0.09600001f, 0.075f, 2, 0, 0.648f, 0, 1, 0.056000005f, 0.96f, 0.5f, true, true, trim),
            makeProgram (0.075f, 0.075f, 2, 0, 0.856f, 0, 1, 0.5f, 0.856f, 0.5f, true, false, trim),
            makeProgram (0.898f, 0.043f, 2, 0, 0.616f, 0, 1, 0.0f, 0.98f, 0.5f, true, false, trim),
            makeProgram (0.109000005f, 0.075f, 2, 0, 0.64f, 0, 0, 0.17999999f, 0.864f, 0.5f, true, false, trim),
            makeProgram (0.847f, 0.041f, 2, 0, 0.704f, 2, 1, 0.172f, 0.956f, 0.5f, true, false, trim),
            makeProgram (0.075f, 0.075f, 2, 0, 0.444f, 0, 0, 0.0f, 0.98f, 0.5f, true, true, trim),
            makeProgram (0.042000003f, 0.075f, 2, 0, 0.09365626f, 0, 1, 0.0f, 0.915375f, 1.0f, true, true, trim),
            makeProgram (0.057000004f, 0.119f, 2, 0, 0.7f, 0, 1, 0.736f, 1.0f, 0.5f, true, false, trim),
            makeProgram (0.2605f, 0.083000004f, 2, 0, 0.84400004f, 2, 0, 0.3044531f, 0.984f, 0.5f, true, false, trim),
        }};
    }
} // namespace

//==============================================================================
double PelkAudioProcessor::trimmedPotResistance (double position, double track, double parallelConductance) noexcept
{
    return 1.0 / (1.0 / (position * track) + parallelConductance) + (1.0 - position) * track;
}

double PelkAudioProcessor::continuousAttackResistance (double position) noexcept
{
    return trimmedPotResistance (position, attackTrack, attackParallelConductance);
}

double PelkAudioProcessor::continuousReleaseResistance (double position) noexcept
{
    return trimmedPotResistance (position, releaseTrack, releaseParallelConductance);
}

//==============================================================================
PelkAudioProcessor::PelkAudioProcessor()
    : ModuleProcessor (parameterTable),
      programs (makeFactoryPrograms())
{
    // The engine takes the "Default" settings now, not at the first
    // parameter change: its capacitors start at the rest voltage of the bias
    // trim in force when prepared, so a new instance must already hold that
    // trim or it would start away from rest and drift for seconds.
    settings = programs[0];
    applySettings();
}

PelkAudioProcessor::~PelkAudioProcessor() = default;

//==============================================================================
float PelkAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case inputParam:       return (float) settings.input.get();
        case outputParam:      return (float) settings.output.get();
        case attackParam:      return stepToValue (settings.attackStep, 2);
        case releaseParam:     return stepToValue (settings.releaseStep, 2);
        case mixParam:         return (float) settings.mix.get();
        case ratioParam:       return stepToValue (settings.ratioStep, 2);
        case hpfParam:         return stepToValue (settings.hpfStep, 2);
        case contAttackParam:  return (float) settings.contAttack.get();
        case contReleaseParam: return (float) settings.contRelease.get();
        case stereoLinkParam:  return (float) settings.stereoLink.get();
        case bypassParam:      return switchToValue (settings.bypass);
        case contOnParam:      return switchToValue (settings.contOn);
        case linkOnParam:      return switchToValue (settings.linkOn);
        case analogOnParam:    return switchToValue (settings.analogOn);
        default:               return 0.0f;
    }
}

void PelkAudioProcessor::setParameter (int index, float value)
{
    switch (index)
    {
        case inputParam:       settings.input = (double) value; break;
        case outputParam:      settings.output = (double) value; break;
        case attackParam:      settings.attackStep = stepFromHostValue (value); break;
        case releaseParam:     settings.releaseStep = stepFromHostValue (value); break;
        case mixParam:         settings.mix = (double) value; break;
        case ratioParam:       settings.ratioStep = stepFromHostValue (value); break;
        case hpfParam:         settings.hpfStep = stepFromHostValue (value); break;
        case contAttackParam:  settings.contAttack = (double) value; break;
        case contReleaseParam: settings.contRelease = (double) value; break;
        case stereoLinkParam:  settings.stereoLink = (double) value; break;
        case bypassParam:      settings.bypass = switchFromHostValue (value); break;
        case contOnParam:      settings.contOn = switchFromHostValue (value); break;
        case linkOnParam:      settings.linkOn = switchFromHostValue (value); break;
        case analogOnParam:    settings.analogOn = switchFromHostValue (value); break;
        default:               break;
    }

    applySettings();
}

namespace
{
    /** The time constant of a resistance with the engine's timing capacitor. */
    double timeConstant (double resistance) noexcept
    {
        return resistance * PelkChannelState::timingCapacitance;
    }

    /** The control position 0..1 whose resistance (falling as the position
        rises) gives a time constant, found by bisection. */
    template <typename Resistance>
    double positionForTime (double seconds, Resistance&& resistance)
    {
        double low = 0.0, high = 1.0;

        for (int i = 0; i < 40; ++i)
        {
            const double middle = 0.5 * (low + high);
            (timeConstant (resistance (middle)) > seconds ? low : high) = middle;
        }

        return 0.5 * (low + high);
    }
} // namespace

juce::StringArray PelkAudioProcessor::selectorNames (int index)
{
    juce::StringArray names;

    if (index == attackParam || index == releaseParam)
        for (const double r : index == attackParam ? steppedAttackResistances : steppedReleaseResistances)
            names.add (trivanta::text::seconds (timeConstant (r)));
    else if (index == ratioParam)
        names = ratioNames;
    else if (index == hpfParam)
        names = sideChainFilterNames;

    return names;
}

juce::String PelkAudioProcessor::getParameterValueText (int index, float value) const
{
    namespace text = trivanta::text;

    switch (index)
    {
        case inputParam:
        case outputParam:
            return text::panelScale (value);

        case mixParam:
        case stereoLinkParam:
            return text::percent (value);

        case contAttackParam:
            return text::seconds (timeConstant (continuousAttackResistance (value)));

        case contReleaseParam:
            return text::seconds (timeConstant (continuousReleaseResistance (value)));

        case attackParam:
        case releaseParam:
        case ratioParam:
        case hpfParam:
            return selectorNames (index)[namedStep (stepFromHostValue (value), 3)];

        default:
            return isParameterIndex (index) ? text::onOff (switchFromHostValue (value)) : juce::String();
    }
}

float PelkAudioProcessor::getParameterValueForText (int index, const juce::String& text) const
{
    namespace tx = trivanta::text;
    const auto number = tx::parseNumber (text);
    const auto limited = [&] (double value) { return number ? (float) juce::jlimit (0.0, 1.0, value) : defaultOf (index); };

    switch (index)
    {
        case inputParam:
        case outputParam:
            return limited (number ? *number / 10.0 : 0.0);

        case mixParam:
        case stereoLinkParam:
            return limited (number ? *number / 100.0 : 0.0);

        case contAttackParam:
        case contReleaseParam:
        {
            const auto time = tx::parseSeconds (text);

            if (! time)
                return defaultOf (index);

            return (float) (index == contAttackParam ? positionForTime (*time, continuousAttackResistance)
                                                     : positionForTime (*time, continuousReleaseResistance));
        }

        case attackParam:
        case releaseParam:
        {
            // A time picks the nearest position.
            const auto names = selectorNames (index);
            const int named = tx::findName (text, names);
            const auto time = tx::parseSeconds (text);

            if (named >= 0 || ! time)
                return selectorValueForText (index, text, names);

            const auto& resistances = index == attackParam ? steppedAttackResistances : steppedReleaseResistances;
            int nearest = 0;

            for (int step = 1; step < 3; ++step)
                if (std::abs (std::log (timeConstant (resistances[(size_t) step]) / *time))
                    < std::abs (std::log (timeConstant (resistances[(size_t) nearest]) / *time)))
                    nearest = step;

            return stepToValue (nearest, 2);
        }

        case ratioParam:
        case hpfParam:
            return selectorValueForText (index, text, selectorNames (index));

        default:
            return switchValueForText (index, text);
    }
}

void PelkAudioProcessor::loadProgram (int index)
{
    settings = programs[(size_t) index];
    applySettings();
}

//==============================================================================
void PelkAudioProcessor::applySettings()
{
    engine.inputGain = settings.input.get();
    engine.outputGain = settings.output.get();

    if (settings.contOn)
    {
        engine.attackResistance = continuousAttackResistance (settings.contAttack);
        engine.releaseResistance = continuousReleaseResistance (settings.contRelease);
    }
    else
    {
        const int attack = settings.attackStep;
        const int release = settings.releaseStep;

        if (attack >= 0 && attack <= 2)
            engine.attackResistance = steppedAttackResistances[(size_t) attack];

        if (release >= 0 && release <= 2)
            engine.releaseResistance = steppedReleaseResistances[(size_t) release];
    }

    engine.mix = settings.mix.get();
    engine.setRatioMode (settings.ratioStep, false);
    engine.setHpfMode (settings.hpfStep, false);

    const double trim = settings.biasTrim;

    if (trim != engine.biasTrim.get())
    {
        engine.biasTrim = trim;
        engine.setRatioMode (engine.ratioMode, true);
    }

    engine.link = settings.linkOn ? settings.stereoLink.get() : 0.0;
}

void PelkAudioProcessor::prepareToPlay (double sampleRate, int estimatedSamplesPerBlock)
{
    const int numChannels = getTotalNumInputChannels();

    // The engine's prepare switches the side-chain filter off and starts the
    // capacitors at the rest voltage in force now; applySettings() then
    // installs the filter again.
    engine.prepare (sampleRate, numChannels);
    applySettings();
    transformer.prepare (sampleRate, numChannels);

    meterCoefficient = meterSmoothingFor (estimatedSamplesPerBlock, sampleRate);

    hum.prepare (sampleRate, numChannels);
    hum.reserveScratch (estimatedSamplesPerBlock);
}

void PelkAudioProcessor::releaseResources()
{
    if (keepsResourcesOnRelease())
        return;

    engine.release();
    hum.release();
}

void PelkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    xvk::silenceNonFiniteInput (buffer, numInputs);

    // The stages were prepared for a channel count; never let them reach past
    // the buffer if the configuration changed without a new prepare. Released
    // (or never prepared), the module passes the audio untouched like the others.
    const bool prepared = engine.getNumChannelStates() == numInputs && numInputs > 0
                          && numInputs <= buffer.getNumChannels();

    if (settings.bypass || ! prepared)
    {
        meterDb = (1.0 - meterCoefficient) * meterDb;
    }
    else
    {
        const bool analog = settings.analogOn;
        const double scale = settings.internalScale;
        float* const* channels = buffer.getArrayOfWritePointers();

        xvk::scaleAndAddNoise (channels, numInputs, 0, numSamples, (float) scale, analog, plainForm.get(), noise);

        if (analog)
            hum.processChannels (channels, numSamples);

        engine.processChannels (channels, numSamples);

        xvk::leaveAnalogPath (channels, numInputs, 0, numSamples, analog, transformer, (float) (1.0 / scale));

        xvk::XVKEffect* const stages[] { &engine, &transformer };
        xvk::recoverFromNonFinite (channels, numInputs, 0, numSamples, stages);

        // Follows a deeper reduction at once, falls back by a per-block factor.
        const double reduction = engine.gainReductionDb();
        const double decayed = (1.0 - meterCoefficient) * meterDb;
        meterDb = reduction < decayed ? reduction : decayed;
    }

    clearExtraOutputs (buffer, numInputs, numOutputs);
}

void PelkAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // As the other modules: the input passes, outputs beyond it are silent.
    clearExtraOutputs (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels());
    meterDb = (1.0 - meterCoefficient) * meterDb;
}

} // namespace VantorPelk
