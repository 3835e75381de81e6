#include "Dorn500AudioProcessor.h"

#include "dsp/AnalogPath.h"

#include <cmath>

namespace VantorDorn
{

namespace
{
    // The slopes report 6 dB/oct as default although new instances start at 12.
    constexpr std::array<trivanta::ModuleParameter, Dorn500AudioProcessor::numParameters> parameterTable {{
        { "Gain",     "Input gain",         0.5f },
        { "Output",   "Output level",       0.5f },
        { "Link",     "Link",               1.0f },
        { "HiBoost",  "Hi boost",           0.0f },
        { "HiFreq",   "Hi frequency",       0.5f },
        { "LowBoost", "Low boost",          0.0f },
        { "LowFreq",  "Low frequency",      0.5f },
        { "Eq",       "EQ on",              1.0f },
        { "Pol",      "Polarity",           0.0f },
        { "Analog",   "Analog",             1.0f },
        { "LP",       "Lowpass frequency",  1.0f },
        { "LPSlope",  "Lowpass slope",      0.0f },
        { "LPOn",     "Low filter on",      0.0f },
        { "HP",       "Highpass frequency", 0.0f },
        { "HPSlope",  "Highpass slope",     0.0f },
        { "HPOn",     "High filter on",     0.0f },
        { "Bypass",   "Bypass",             0.0f },
    }};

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

    /** Soft limit at the analog headroom: 16 sign(x) tanh((|x|/16)^3)^(1/3).
        Transparent well below 16, reaching it only asymptotically. */
    void softClip (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float cube = std::pow (std::abs (x) * 0.0625f, 3.0f);
            const float shaped = xvk::analogHeadroom * std::pow (std::tanh (cube), 0.33333334f);
            samples[i] = x < 0.0f ? -shaped : shaped;
        }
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
double Dorn500AudioProcessor::hostValueToGain (float value) noexcept
{
    return (double) juce::Decibels::decibelsToGain (value * 48.0f - 24.0f);
}

float Dorn500AudioProcessor::gainToHostValue (double gain) noexcept
{
    return (float) ((juce::Decibels::gainToDecibels (gain, -100.0) + 24.0) / 48.0);
}

double Dorn500AudioProcessor::filterFrequency (double value) noexcept
{
    return std::pow (10.0, 3.0 * value + 1.3010299957);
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

        xvk::scaleAndAddNoise (channels, numInputs, 0, numSamples, (float) internalScale, analog, noise);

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

            if (analog)
                softClip (channels[ch], numSamples);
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

void Dorn500AudioProcessor::setParameter (int index, float value)
{
    // Selector steps round the product taken in double (exact for any float).
    const bool on = value >= 0.5f;

    switch (index)
    {
        case gainIndex:     settings.gain = hostValueToGain (value); break;
        case outputIndex:   settings.output = hostValueToGain (value); break;
        case linkIndex:     settings.link = on; break;
        case hiBoostIndex:  settings.hiBoost = (double) value; applyHighBoost(); break;
        case hiFreqIndex:   settings.hiFreq = roundedStep (2.0 * value); applyHighBoost(); break;
        case lowBoostIndex: settings.lowBoost = (double) value; applyLowBoost(); break;
        case lowFreqIndex:  settings.lowFreq = roundedStep (2.0 * value); applyLowBoost(); break;
        case eqIndex:       settings.eq = on; filters.eqOn = on; break;
        case polIndex:      settings.pol = on; break;
        case analogIndex:   settings.analog = on; filters.analog = on; break;
        case lpIndex:       settings.lp = (double) value; applyLowPass(); break;
        case lpSlopeIndex:  settings.lpSlope = roundedStep (4.0 * value); applyLowPass(); break;
        case lpOnIndex:     settings.lpOn = on; filters.lowPassOn = on; break;
        case hpIndex:       settings.hp = (double) value; applyHighPass(); break;
        case hpSlopeIndex:  settings.hpSlope = roundedStep (4.0 * value); applyHighPass(); break;
        case hpOnIndex:     settings.hpOn = on; filters.highPassOn = on; break;
        case bypassIndex:   settings.bypass = value != 0.0f; break;
        default:            break;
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
