#pragma once

// Signals and measurements shared by the unit tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace testsignals
{

inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return out;
}

inline double rms (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** A block processor: processes one mono block in place. Called repeatedly with
    consecutive blocks of blockSize samples. */
using MonoProcess = std::function<void (float* samples, int numSamples)>;

/** Runs a signal through a processor in consecutive blocks of blockSize
    samples (the last one shorter) and returns the result. */
inline std::vector<float> processInBlocks (const MonoProcess& process, std::vector<float> signal, int blockSize)
{
    const int total = (int) signal.size();

    for (int start = 0; start < total; start += blockSize)
        process (signal.data() + start, std::min (blockSize, total - start));

    return signal;
}

/** Gain in dB of any steady signal (a constant, an alternating +-a, a sine)
    through a processor: output RMS against input RMS over the last quarter. */
inline double settledGainDb (const MonoProcess& process, const std::vector<float>& signal, int blockSize = 512)
{
    const auto output = processInBlocks (process, signal, blockSize);
    const int window = (int) signal.size() / 4;
    const int from = (int) signal.size() - window;
    return toDb (rms (output.data() + from, window) / rms (signal.data() + from, window));
}

/** Gain in dB of a steady sine through a processor: the sine runs for one second
    (or settleSeconds) to settle, then the output RMS over the last quarter is
    compared with the input RMS. */
inline double gainDbAt (const MonoProcess& process, double frequency, double sampleRate,
                        double settleSeconds = 1.0, float amplitude = 0.1f, int blockSize = 512)
{
    return settledGainDb (process, sine (frequency, sampleRate, (int) (sampleRate * settleSeconds), amplitude), blockSize);
}

/** Runs a processor on a unit impulse and returns numSamples of response. */
inline std::vector<float> impulseResponse (const MonoProcess& process, int numSamples, int blockSize = 512)
{
    std::vector<float> signal ((size_t) numSamples, 0.0f);
    signal[0] = 1.0f;
    return processInBlocks (process, std::move (signal), blockSize);
}

/** Largest magnitude in a block, or +infinity if any sample is not finite,
    so one comparison checks both. */
inline float finitePeak (const float* samples, int numSamples)
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (samples[i]))
            return std::numeric_limits<float>::infinity();
        peak = std::max (peak, std::abs (samples[i]));
    }
    return peak;
}

/** Maximum absolute difference between two sample sequences. */
inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

/** Amplitude of one frequency component of a block, by a single DFT bin
    (exact when the block holds whole periods of it). */
inline double amplitudeAt (const float* samples, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        re += samples[i] * std::cos (w);
        im += samples[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}

/** Deterministic white noise in [-amplitude, amplitude]. */
inline std::vector<float> noise (int numSamples, float amplitude, unsigned seed = 1)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}

/** A sine gliding exponentially from one frequency to another over the length. */
inline std::vector<float> sweep (double from, double to, double sampleRate, int numSamples, float amplitude = 0.7f)
{
    std::vector<float> out ((size_t) numSamples);
    const double seconds = numSamples / sampleRate;
    const double rate = std::log (to / from) / seconds;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double phase = 2.0 * juce::MathConstants<double>::pi * from * (std::exp (rate * t) - 1.0) / rate;
        out[(size_t) i] = amplitude * (float) std::sin (phase);
    }
    return out;
}

/** Drum-like hits four times a second: a falling-pitch thump with a noise
    crack on top, decaying fast, peaking near the amplitude. */
inline std::vector<float> drumHits (double sampleRate, int numSamples, float amplitude = 1.0f, unsigned seed = 3)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> out ((size_t) numSamples);
    const int interval = (int) (sampleRate / 4.0);
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (i % interval) / sampleRate;
        if (i % interval == 0)
            phase = 0.0;
        phase += 2.0 * juce::MathConstants<double>::pi * (50.0 + 150.0 * std::exp (-t * 40.0)) / sampleRate;
        const double body = std::sin (phase) * std::exp (-t * 12.0);
        const double crack = (2.0 * random.nextDouble() - 1.0) * std::exp (-t * 60.0);
        out[(size_t) i] = amplitude * (float) (0.7 * body + 0.3 * crack);
    }
    return out;
}

/** A sine driven past full scale and cut flat at +-1, as clipped material is. */
inline std::vector<float> clippedSine (double frequency, double sampleRate, int numSamples, float drive = 3.0f)
{
    auto out = sine (frequency, sampleRate, numSamples, drive);
    for (auto& s : out)
        s = juce::jlimit (-1.0f, 1.0f, s);
    return out;
}

/** Full-scale noise for the first half, then digital silence. */
inline std::vector<float> loudThenSilence (int numSamples, unsigned seed = 5)
{
    auto out = noise (numSamples, 1.0f, seed);
    std::fill (out.begin() + numSamples / 2, out.end(), 0.0f);
    return out;
}

/** Programme of every kind in turn, partSamples each: noise, a sweep, drum
    hits, silence, a full-scale sine, clipped material. */
inline std::vector<float> programme (double sampleRate, int partSamples, unsigned seed = 1)
{
    std::vector<float> out;
    const auto append = [&out] (const std::vector<float>& part) { out.insert (out.end(), part.begin(), part.end()); };

    append (noise (partSamples, 0.5f, seed));
    append (sweep (20.0, std::min (20000.0, 0.45 * sampleRate), sampleRate, partSamples, 0.5f));
    append (drumHits (sampleRate, partSamples, 1.0f, seed + 1));
    append (std::vector<float> ((size_t) partSamples, 0.0f));
    append (sine (220.0 + 30.0 * seed, sampleRate, partSamples, 1.0f));
    append (clippedSine (110.0, sampleRate, partSamples));
    return out;
}

/** Programme of every kind, one second each (programme()), then a second of
    loud noise that stops dead; each channel runs its own seed. */
inline juce::AudioBuffer<float> programmeBuffer (double sampleRate, int channels)
{
    const int part = (int) sampleRate;
    juce::AudioBuffer<float> buffer (channels, 7 * part);

    for (int c = 0; c < channels; ++c)
    {
        auto signal = programme (sampleRate, part, 1 + (unsigned) c);
        const auto tail = loudThenSilence (part, 5 + (unsigned) c);
        signal.insert (signal.end(), tail.begin(), tail.end());
        buffer.copyFrom (c, 0, signal.data(), (int) signal.size());
    }
    return buffer;
}

/** Deterministic noise on every channel of a buffer (channel c seeded c + 7). */
/** Two channels from two signals of the same length. */
inline juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
    {
        const auto n = noise (numSamples, amplitude, (unsigned) c + 7);
        buffer.copyFrom (c, 0, n.data(), numSamples);
    }
    return buffer;
}

/** Largest absolute difference between two buffers, over the channels and
    samples they share. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** True when two buffers have the same shape and every sample compares equal. */
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

} // namespace testsignals
