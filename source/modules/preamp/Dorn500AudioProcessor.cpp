#include "Dorn500AudioProcessor.h"

#include "dsp/AnalogPath.h"
#include "dsp/VectorMath.h"
#include "modules/ExactHostValue.h"
#include "modules/ParameterText.h"

#include <cmath>

namespace VantorDorn
{

namespace
{
    using trivanta::continuous;
    using trivanta::onOffSwitch;
    using trivanta::positions;

    constexpr std::array<trivanta::ModuleParameter, Dorn500AudioProcessor::numParameters> parameterTable {{
        { "Gain",     "Input gain",         0.5f,  continuous },
        { "Output",   "Output level",       0.5f,  continuous },
        { "Link",     "Link",               1.0f,  onOffSwitch },
        { "HiBoost",  "Hi boost",           0.0f,  continuous },
        { "HiFreq",   "Hi frequency",       0.5f,  positions (3) },
        { "LowBoost", "Low boost",          0.0f,  continuous },
        { "LowFreq",  "Low frequency",      0.5f,  positions (3) },
        { "Eq",       "EQ on",              1.0f,  onOffSwitch },
        { "Pol",      "Polarity",           0.0f,  onOffSwitch },
        { "Analog",   "Analog",             1.0f,  onOffSwitch },
        { "LP",       "Lowpass frequency",  1.0f,  continuous },
        { "LPSlope",  "Lowpass slope",      0.25f, positions (5) },
        { "LPOn",     "Low filter on",      0.0f,  onOffSwitch },
        { "HP",       "Highpass frequency", 0.0f,  continuous },
        { "HPSlope",  "Highpass slope",     0.25f, positions (5) },
        { "HPOn",     "High filter on",     0.0f,  onOffSwitch },
        { "Bypass",   "Bypass",             0.0f,  onOffSwitch },
    }};

    /** The low boost's corner positions as the panel marks them. */
    const juce::StringArray lowFrequencyNames { "30 Hz", "60 Hz", "100 Hz" };

    /** Filter frequency = 10^(decades * v + lowestDecade): 20 Hz to 20 kHz. */
    constexpr double filterDecades = 3.0;
    constexpr double filterLowestDecade = 1.3010299957;

    /** A factory program: the values are single-precision settings held in
        double fields; link, eq and analog are on, polarity and bypass off. */
    DornSettings program (float gain, float output, float hiBoost, int hiFreq, float lowBoost, int lowFreq,
                          float lp, int lpSlope, bool lpOn, float hp, int hpSlope, bool hpOn)
    {
        DornSettings s;
        s.gain = (double) gain;
        s.output = (double) output;
        s.hiBoost = (double) hiBoost;
        s.hiFreq = hiFreq;
        s.lowBoost = (double) lowBoost;
        s.lowFreq = lowFreq;
        s.lp = (double) lp;
        s.lpSlope = lpSlope;
        s.lpOn = lpOn;
        s.hp = (double) hp;
        s.hpSlope = hpSlope;
        s.hpOn = hpOn;
        return s;
    }

    std::array<DornSettings, trivanta::numFactoryPrograms> makeFactoryPrograms()
    {
        return {
            program (1.0f, 1.0f, 0.0f, 1, 0.0f, 1, 1.0f, 1, false, 0.0f, 1, false),
            program (1.8163524f, 0.550554f, 0.2775f, 0, 0.030000001f, 0, 1.0f, 1, false, 0.05859375f, 1, true),
            program (1.7378011f, 0.5754399f, 0.073f, 1, 0.0f, 1, 1.0f, 1, false, 0.0f, 1, true),
            program (1.0f, 1.0f, 0.34550005f, 0, 0.047f, 0, 1.0f, 1, false, 0.120000005f, 0, true),
            program (11.127563f, 0.08986696f, 0.30549023f, 0, 0.094f, 1, 1.0f, 1, false, 0.0f, 1, false),
            program (3.604127f, 0.2774597f, 0.541f, 1, 0.028f, 1, 1.0f, 1, false, 0.252f, 1, true),
            program (9.6025715f, 0.10413878f, 0.0f, 1, 0.0f, 1, 0.7690156f, 3, true, 0.48799998f, 3, true),
            program (1.393157f, 0.7177942f, 0.011718751f, 0, 0.0f, 1, 1.0f, 1, false, 0.0f, 1, false),
            program (0.17060821f, 5.8613825f, 0.025f, 2, 0.0f, 1, 1.0f, 1, false, 0.0f, 3, true),
            program (1.0f, 1.0f, 0.121f, 2, 0.0f, 1, 1.0f, 1, false, 0.288f, 1, true),
            program (3.2270088f, 0.30988446f, 0.128f, 1, 0.0f, 1, 1.0f, 1, false, 0.288f, 0, true),
        };
    }
} // namespace

//==============================================================================
Dorn500AudioProcessor::Dorn500AudioProcessor()
    : ModuleProcessor (parameterTable),
      programs (makeFactoryPrograms())
{
}

Dorn500AudioProcessor::~Dorn500AudioProcessor() = default;

//==============================================================================
void Dorn500AudioProcessor::setPlainForm (bool shouldBePlain) noexcept
{
    plainForm = shouldBePlain;
    hum.setPlainForm (shouldBePlain);
    filters.setPlainForm (shouldBePlain);
    transformer.setPlainForm (shouldBePlain);
}

//==============================================================================
double Dorn500AudioProcessor::hostValueToGain (float value) noexcept
{
    return (double) juce::Decibels::decibelsToGain (value * 48.0f - 24.0f);
}

float Dorn500AudioProcessor::gainToHostValue (double gain) noexcept
{
    // The logarithm can land a hair outside the range at its ends.
    const auto estimate = (float) juce::jlimit (0.0, 1.0, (juce::Decibels::gainToDecibels (gain, -100.0) + 24.0) / 48.0);
    return trivanta::exactHostValue (estimate, gain, hostValueToGain);
}

double Dorn500AudioProcessor::filterFrequency (double value) noexcept
{
    return std::pow (10.0, filterDecades * value + filterLowestDecade);
}

double Dorn500AudioProcessor::filterValueForFrequency (double hertz) noexcept
{
    return (std::log10 (hertz) - filterLowestDecade) / filterDecades;
}

juce::String Dorn500AudioProcessor::filterFrequencyText (double value)
{
    const double hertz = filterFrequency (value);

    if (hertz < 1000.0)
        return juce::String ((int) hertz) + " Hz";

    return juce::String (hertz / 1000.0, 1) + " kHz";
}

int Dorn500AudioProcessor::filterOrder (int slopeIndex) noexcept
{
    switch (slopeIndex)
    {
        case 0:  return 1;
        case 1:  return 2;
        case 2:  return 3;
        case 3:  return 4;
        case 4:  return 6;
        default: return 2;
    }
}

//==============================================================================
void Dorn500AudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::SpinLock::ScopedLockType lock (stageLock);
    const int numInputs = getTotalNumInputChannels();

    hum.reserveScratch (samplesPerBlock);
    filters.reserveScratch (samplesPerBlock);

    hum.prepare (sampleRate, numInputs);
    filters.prepare (sampleRate, numInputs);
    transformer.prepare (sampleRate, numInputs);
    applyAllSettings();

    level = 0.0f;
    levelCoefficient = (float) meterSmoothingFor (samplesPerBlock, sampleRate);
}

void Dorn500AudioProcessor::releaseResources()
{
    // The VST3 wrapper releases and prepares again while the plug-in stays in use.
    if (keepsResourcesOnRelease())
        return;

    const juce::SpinLock::ScopedLockType lock (stageLock);
    hum.release();
    filters.release();
}

void Dorn500AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    xvk::silenceNonFiniteInput (buffer, numInputs);

    // Without stages prepared for exactly these channels (released, or a channel
    // change not yet followed by prepareToPlay) the audio passes untouched.
    const bool prepared = filters.getNumChannelStates() == numInputs && buffer.getNumChannels() >= numInputs;

    if (! settings.bypass.get() && prepared && numInputs > 0)
    {
        const DornSettings s = settings; // one consistent record for the block
        const bool analog = s.analog.get();
        const double internalScale = s.internalScale.get();
        auto* const* channels = buffer.getArrayOfWritePointers();

        xvk::scaleAndAddNoise (channels, numInputs, 0, numSamples, (float) internalScale, analog, plainForm.get(), noise);

        if (analog)
            hum.processChannels (channels, numSamples);

        for (int ch = 0; ch < numInputs; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], (float) s.gain.get(), numSamples);

        const auto outputFactor = (float) ((s.pol.get() ? -1.0 : 1.0) * s.output.get() / internalScale);
        float levelSum = 0.0f;

        filters.processEachChannel (channels, numInputs, 0, numSamples);

        for (int ch = 0; ch < numInputs; ++ch)
        {
            levelSum += buffer.getRMSLevel (ch, 0, numSamples) / (float) numInputs;

            if (analog && plainForm.get())
                xvk::softLimitToHeadroom (channels[ch], numSamples);
            else if (analog)
                xvk::vectormath::softLimitToHeadroom (channels[ch], numSamples);
        }

        if (analog)
            transformer.processEachChannel (channels, numInputs, 0, numSamples);

        for (int ch = 0; ch < numInputs; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], outputFactor, numSamples);

        xvk::XVKEffect* const stages[] { &filters, &transformer };
        xvk::recoverFromNonFinite (channels, numInputs, 0, numSamples, stages);

        // The meter forgets a block that overflowed instead of holding NaN.
        const float coefficient = levelCoefficient.get();
        const auto newLevel = (float) (coefficient * levelSum / internalScale + (1.0f - coefficient) * level.get());
        level = std::isfinite (newLevel) ? newLevel : 0.0f;
    }

    clearExtraOutputs (buffer, numInputs, numOutputs);
}

//==============================================================================
float Dorn500AudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case gainIndex:     return gainToHostValue (settings.gain);
        case outputIndex:   return gainToHostValue (settings.output);
        case linkIndex:     return switchToValue (settings.link);
        case hiBoostIndex:  return (float) settings.hiBoost.get();
        case hiFreqIndex:   return stepToValue (settings.hiFreq, 2);
        case lowBoostIndex: return (float) settings.lowBoost.get();
        case lowFreqIndex:  return stepToValue (settings.lowFreq, 2);
        case eqIndex:       return switchToValue (settings.eq);
        case polIndex:      return switchToValue (settings.pol);
        case analogIndex:   return switchToValue (settings.analog);
        case lpIndex:       return (float) settings.lp.get();
        case lpSlopeIndex:  return stepToValue (settings.lpSlope, 4);
        case lpOnIndex:     return switchToValue (settings.lpOn);
        case hpIndex:       return (float) settings.hp.get();
        case hpSlopeIndex:  return stepToValue (settings.hpSlope, 4);
        case hpOnIndex:     return switchToValue (settings.hpOn);
        case bypassIndex:   return switchToValue (settings.bypass);
        default:            return 0.0f;
    }
}

bool Dorn500AudioProcessor::switchFromHostValue (int index, float value) noexcept
{
    return index == bypassIndex ? value != 0.0f : value >= 0.5f;
}

int Dorn500AudioProcessor::stepFromHostValue (int index, float value) noexcept
{
    // The product is taken in double (exact for any float).
    return roundedStep ((index == lpSlopeIndex || index == hpSlopeIndex ? 4.0 : 2.0) * value);
}

void Dorn500AudioProcessor::setParameter (int index, float value)
{
    const bool on = switchFromHostValue (index, value);

    switch (index)
    {
        case gainIndex:     settings.gain = hostValueToGain (value); break;
        case outputIndex:   settings.output = hostValueToGain (value); break;
        case linkIndex:     settings.link = on; break;
        case hiBoostIndex:  settings.hiBoost = (double) value; applyHighBoost(); break;
        case hiFreqIndex:   settings.hiFreq = stepFromHostValue (index, value); applyHighBoost(); break;
        case lowBoostIndex: settings.lowBoost = (double) value; applyLowBoost(); break;
        case lowFreqIndex:  settings.lowFreq = stepFromHostValue (index, value); applyLowBoost(); break;
        case eqIndex:       settings.eq = on; filters.eqOn = on; break;
        case polIndex:      settings.pol = on; break;
        case analogIndex:   settings.analog = on; filters.analog = on; break;
        case lpIndex:       settings.lp = (double) value; applyLowPass(); break;
        case lpSlopeIndex:  settings.lpSlope = stepFromHostValue (index, value); applyLowPass(); break;
        case lpOnIndex:     settings.lpOn = on; filters.lowPassOn = on; break;
        case hpIndex:       settings.hp = (double) value; applyHighPass(); break;
        case hpSlopeIndex:  settings.hpSlope = stepFromHostValue (index, value); applyHighPass(); break;
        case hpOnIndex:     settings.hpOn = on; filters.highPassOn = on; break;
        case bypassIndex:   settings.bypass = on; break;
        default:            break;
    }
}

juce::String Dorn500AudioProcessor::slopeText (int slopeIndex)
{
    return juce::String (6 * filterOrder (slopeIndex)) + " dB/oct";
}

juce::StringArray Dorn500AudioProcessor::selectorNames (int index)
{
    juce::StringArray names;

    if (index == hiFreqIndex)
        for (int step = 0; step < 3; ++step)
            names.add (trivanta::text::hertz (VantorDornFilters::highBoostFrequency (step)));
    else if (index == lowFreqIndex)
        names = lowFrequencyNames;
    else if (index == lpSlopeIndex || index == hpSlopeIndex)
        for (int step = 0; step < 5; ++step)
            names.add (slopeText (step));

    return names;
}

juce::String Dorn500AudioProcessor::getParameterValueText (int index, float value) const
{
    namespace text = trivanta::text;

    switch (index)
    {
        case gainIndex:
        case outputIndex:
            return text::decibels (juce::Decibels::gainToDecibels (hostValueToGain (value), -100.0));

        case hiBoostIndex:
        case lowBoostIndex:
            return text::panelScale (value);

        case lpIndex:
        case hpIndex:
            return filterFrequencyText (value);

        case hiFreqIndex:
        case lowFreqIndex:
        case lpSlopeIndex:
        case hpSlopeIndex:
        {
            const auto names = selectorNames (index);
            return names[namedStep (stepFromHostValue (index, value), names.size())];
        }

        default:
            return isParameterIndex (index) ? text::onOff (switchFromHostValue (index, value)) : juce::String();
    }
}

float Dorn500AudioProcessor::getParameterValueForText (int index, const juce::String& text) const
{
    namespace tx = trivanta::text;
    const auto number = tx::parseNumber (text);

    const auto limited = [&] (double value) { return number ? (float) juce::jlimit (0.0, 1.0, value) : defaultOf (index); };

    switch (index)
    {
        case gainIndex:
        case outputIndex:
            return limited (number ? gainToHostValue (juce::Decibels::decibelsToGain (*number, -100.0)) : 0.0);

        case hiBoostIndex:
        case lowBoostIndex:
            return limited (number ? *number / 10.0 : 0.0);

        case lpIndex:
        case hpIndex:
        {
            // Whole hertz are shown cut, so "146 Hz" stands for 146 to 147 Hz.
            const double hertz = number && *number < 1000.0 ? std::floor (*number) + 0.5 : number.value_or (0.0);
            return limited (hertz > 0.0 ? filterValueForFrequency (hertz) : 0.0);
        }

        case hiFreqIndex:
        case lowFreqIndex:
        case lpSlopeIndex:
        case hpSlopeIndex:
            return selectorValueForText (index, text, selectorNames (index));

        default:
            return switchValueForText (index, text);
    }
}

//==============================================================================
void Dorn500AudioProcessor::loadProgram (int index)
{
    settings = programs[(size_t) index];

    const juce::SpinLock::ScopedLockType lock (stageLock);
    applyAllSettings();
}

void Dorn500AudioProcessor::applyAllSettings()
{
    filters.setHighBoost (settings.hiFreq, settings.hiBoost);
    filters.setLowBoost (settings.lowFreq, settings.lowBoost);
    filters.eqOn = settings.eq.get();
    filters.setLowPass (filterFrequency (settings.lp), filterOrder (settings.lpSlope));
    filters.lowPassOn = settings.lpOn.get();
    filters.setHighPass (filterFrequency (settings.hp), filterOrder (settings.hpSlope));
    filters.highPassOn = settings.hpOn.get();
    filters.analog = settings.analog.get();
}

void Dorn500AudioProcessor::applyHighBoost()
{
    const juce::SpinLock::ScopedLockType lock (stageLock);
    filters.setHighBoost (settings.hiFreq, settings.hiBoost);
}

void Dorn500AudioProcessor::applyLowBoost()
{
    const juce::SpinLock::ScopedLockType lock (stageLock);
    filters.setLowBoost (settings.lowFreq, settings.lowBoost);
}

void Dorn500AudioProcessor::applyLowPass()
{
    const juce::SpinLock::ScopedLockType lock (stageLock);
    filters.setLowPass (filterFrequency (settings.lp), filterOrder (settings.lpSlope));
}

void Dorn500AudioProcessor::applyHighPass()
{
    const juce::SpinLock::ScopedLockType lock (stageLock);
    filters.setHighPass (filterFrequency (settings.hp), filterOrder (settings.hpSlope));
}

} // namespace VantorDorn
