#include "DemoSignal.h"

#include <cmath>

namespace trivanta::render
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Adds one drum hit at a start sample: kick (0), snare (1) or hi-hat (2). */
    void addHit (juce::AudioBuffer<float>& buffer, int kind, int start, double sampleRate, juce::Random& random)
    {
        const int length = std::min ((int) (0.4 * sampleRate), buffer.getNumSamples() - start);
        const float panLeft = kind == 2 ? 0.6f : 1.0f;
        const float panRight = kind == 2 ? 0.9f : 1.0f;
        double phase = 0.0;
        float previousNoise = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            double s = 0.0;

            if (kind == 0)
            {
                // A sine gliding down from 150 to 45 Hz.
                phase += twoPi * (45.0 + 105.0 * std::exp (-t / 0.03)) / sampleRate;
                s = 0.9 * std::sin (phase) * std::exp (-t / 0.18);
            }
            else if (kind == 1)
            {
                phase += twoPi * 190.0 / sampleRate;
                s = 0.35 * std::sin (phase) * std::exp (-t / 0.06) + 0.45 * noise * std::exp (-t / 0.1);
            }
            else
            {
                // Differenced noise: mostly highs.
                s = 0.25 * (noise - previousNoise) * std::exp (-t / 0.025);
            }

            previousNoise = noise;
            buffer.addSample (0, start + i, (float) s * panLeft);
            buffer.addSample (1, start + i, (float) s * panRight);
        }
    }
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    const int numSamples = (int) (demoSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    juce::Random random (0x7a11);

    // The sweep underneath everything.
    const double f0 = 40.0, f1 = 12000.0;
    const double rate = std::log (f1 / f0) / demoSeconds;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double phase = twoPi * f0 * (std::exp (rate * t) - 1.0) / rate;
        const float s = 0.12f * (float) std::sin (phase);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, s);
    }

    // Eighth notes at 120 bpm: kick on 1 and 3 (and a pickup), snare on 2 and 4, hats throughout.
    const int eighth = (int) (0.25 * sampleRate);
    for (int step = 0; step * eighth < numSamples; ++step)
    {
        const int start = step * eighth;
        const int inBar = step % 8;

        if (inBar == 0 || inBar == 4 || inBar == 7)
            addHit (buffer, 0, start, sampleRate, random);
        if (inBar == 2 || inBar == 6)
            addHit (buffer, 1, start, sampleRate, random);
        addHit (buffer, 2, start, sampleRate, random);
    }

    const float peak = buffer.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        buffer.applyGain (0.5f / peak);

    return buffer;
}

} // namespace trivanta::render
