#pragma once

// The module-level bound of the quicker forms. The transformers' level
// filters glide their coefficients every sample, so one ulp anywhere ahead of
// them moves the output for as long as the signal lasts: that is the model's
// own numerical floor. A quicker form passes when, in every band, its
// difference from the plain form carries at most 6 dB more energy than the
// difference the plain form itself shows when one input sample in a hundred
// moves by one ulp (same signal, settings and seed), and its third-octave
// band levels stay within 0.01 dB of the plain form's. Such a difference is
// noise-like, so one nudge measures the sensitivity only roughly: two are
// taken (different samples moved) and the larger counts.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace sensitivity
{

struct Band
{
    const char* name;
    double low, high;
};

constexpr Band bands[] {
    { "below 30 Hz", 0.0, 30.0 },
    { "30-100 Hz", 30.0, 100.0 },
    { "100 Hz-1 kHz", 100.0, 1000.0 },
    { "1-10 kHz", 1000.0, 10000.0 },
    { "above 10 kHz", 10000.0, 1.0e9 },
};
constexpr int numBands = (int) std::size (bands);

/** How far above the plain form's own sensitivity a quicker form may be, by
    energy (6 dB), and how far apart its third-octave levels may be. */
constexpr double allowedEnergyRatio = 3.9810717055349722; // 10^(6/10)
constexpr double allowedLevelDb = 0.01;

/** The third-octave bands from 20 Hz to 20 kHz (centres 1 kHz * 2^(n/3)). */
inline std::vector<Band> thirdOctaves (double sampleRate)
{
    std::vector<Band> out;
    for (int n = -17; n <= 13; ++n)
    {
        const double centre = 1000.0 * std::pow (2.0, n / 3.0);
        const double high = centre * std::pow (2.0, 1.0 / 6.0);
        if (high < 0.5 * sampleRate)
            out.push_back ({ "", centre / std::pow (2.0, 1.0 / 6.0), high });
    }
    return out;
}

/** The same buffer with one sample in a hundred of every channel (from
    index first on) moved up by one ulp. */
inline juce::AudioBuffer<float> nudged (const juce::AudioBuffer<float>& input, int first)
{
    juce::AudioBuffer<float> out (input);
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        float* x = out.getWritePointer (c);
        for (int i = first; i < out.getNumSamples(); i += 100)
            x[i] = std::nextafter (x[i], std::numeric_limits<float>::infinity());
    }
    return out;
}

/** In-place radix-2 FFT in double precision (size a power of two). */
inline void fft (std::vector<std::complex<double>>& z)
{
    const size_t n = z.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (z[i], z[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / (double) length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        std::vector<std::complex<double>> twiddle (length / 2);
        twiddle[0] = 1.0;
        for (size_t k = 1; k < length / 2; ++k)
            twiddle[k] = k % 64 == 0 ? std::polar (1.0, angle * (double) k) : twiddle[k - 1] * step;

        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = z[start + k], v = z[start + k + length / 2] * twiddle[k];
                z[start + k] = u + v;
                z[start + k + length / 2] = u - v;
            }
    }
}

/** Power spectra (bins 0 .. N/2) of two real signals of equal length, from one
    complex FFT of the whole length (zero-padded to a power of two). */
inline void powerSpectra (const std::vector<double>& a, const std::vector<double>& b,
                          std::vector<double>& powerA, std::vector<double>& powerB)
{
    size_t n = 1;
    while (n < a.size())
        n <<= 1;

    std::vector<std::complex<double>> z (n);
    for (size_t i = 0; i < a.size(); ++i)
        z[i] = { a[i], b[i] };
    fft (z);

    powerA.assign (n / 2 + 1, 0.0);
    powerB.assign (n / 2 + 1, 0.0);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const auto zk = z[k], zr = std::conj (z[(n - k) % n]);
        powerA[k] = std::norm (0.5 * (zk + zr));
        powerB[k] = std::norm (std::complex<double> (0.0, -0.5) * (zk - zr));
    }
}

/** Sum of a power spectrum's bins inside [low, high) Hz. */
inline double bandEnergy (const std::vector<double>& power, double sampleRate, const Band& band)
{
    const double binWidth = 0.5 * sampleRate / (double) (power.size() - 1);
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binWidth;
        if (f >= band.low && f < band.high)
            sum += power[k];
    }
    return sum;
}

/** Both differences by band, summed over the channels. */
struct Measurement
{
    double quick[numBands] {};    // quick form minus plain form
    double nudged[numBands] {};   // plain form on a nudged input minus plain form (the larger of two nudges)
    double output[numBands] {};   // the plain output itself
    double worstLevelDb = 0.0;        // largest third-octave level difference, quick against plain
    double worstNudgedLevelDb = 0.0;  // the same for the plain form on a nudged input (the larger)
    double worstLevelHz = 0.0;        // centre of the third octave where the quick form's is largest
};

/** Runs a module over a buffer in place: a fresh instance with its settings
    and seeded noise, in its plain form (true) or its quick form (false). */
using Run = std::function<void (bool plain, juce::AudioBuffer<float>& buffer)>;

inline Measurement measure (const Run& run, const juce::AudioBuffer<float>& input, double sampleRate)
{
    juce::AudioBuffer<float> plain (input), quick (input), nudgedA = nudged (input, 37), nudgedB = nudged (input, 87);
    run (true, plain);
    run (false, quick);
    run (true, nudgedA);
    run (true, nudgedB);

    Measurement m;
    const auto third = thirdOctaves (sampleRate);
    std::vector<double> thirdPlain (third.size()), thirdQuick (third.size()), thirdA (third.size()), thirdB (third.size());
    double nudgedBandsA[numBands] {}, nudgedBandsB[numBands] {};

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        const size_t n = (size_t) input.getNumSamples();
        std::vector<double> p (n), q (n), a (n), b (n), dq (n), da (n), db (n), none (n, 0.0);
        for (size_t i = 0; i < n; ++i)
        {
            p[i] = plain.getSample (c, (int) i);
            q[i] = quick.getSample (c, (int) i);
            a[i] = nudgedA.getSample (c, (int) i);
            b[i] = nudgedB.getSample (c, (int) i);
            dq[i] = q[i] - p[i];
            da[i] = a[i] - p[i];
            db[i] = b[i] - p[i];
        }

        std::vector<double> powerDq, powerDa, powerDb, powerP, powerQ, powerA, powerB, unused;
        powerSpectra (dq, da, powerDq, powerDa);
        powerSpectra (db, p, powerDb, powerP);
        powerSpectra (q, a, powerQ, powerA);
        powerSpectra (b, none, powerB, unused);

        for (int k = 0; k < numBands; ++k)
        {
            m.quick[k] += bandEnergy (powerDq, sampleRate, bands[k]);
            nudgedBandsA[k] += bandEnergy (powerDa, sampleRate, bands[k]);
            nudgedBandsB[k] += bandEnergy (powerDb, sampleRate, bands[k]);
            m.output[k] += bandEnergy (powerP, sampleRate, bands[k]);
        }

        for (size_t t = 0; t < third.size(); ++t)
        {
            thirdPlain[t] += bandEnergy (powerP, sampleRate, third[t]);
            thirdQuick[t] += bandEnergy (powerQ, sampleRate, third[t]);
            thirdA[t] += bandEnergy (powerA, sampleRate, third[t]);
            thirdB[t] += bandEnergy (powerB, sampleRate, third[t]);
        }
    }

    for (int k = 0; k < numBands; ++k)
        m.nudged[k] = std::max (nudgedBandsA[k], nudgedBandsB[k]);

    const auto levelDb = [] (double energy, double reference) { return energy == reference ? 0.0 : std::abs (10.0 * std::log10 (energy / reference)); };

    for (size_t t = 0; t < third.size(); ++t)
    {
        const double quickDb = levelDb (thirdQuick[t], thirdPlain[t]);
        if (quickDb > m.worstLevelDb)
        {
            m.worstLevelDb = quickDb;
            m.worstLevelHz = std::sqrt (third[t].low * third[t].high);
        }
        m.worstNudgedLevelDb = std::max ({ m.worstNudgedLevelDb, levelDb (thirdA[t], thirdPlain[t]), levelDb (thirdB[t], thirdPlain[t]) });
    }

    return m;
}

/** dB of an energy against a reference energy (-inf for none). */
inline double decibels (double energy, double reference)
{
    return 10.0 * std::log10 (energy / reference);
}

/** Worst margin over the bands so far: the quick difference's energy against
    the nudge's, in dB (at most +6 passes). */
inline double worstMarginDb (const Measurement& m)
{
    double worst = -std::numeric_limits<double>::infinity();
    for (int b = 0; b < numBands; ++b)
        if (m.quick[b] > 0.0)
            worst = std::max (worst, m.nudged[b] > 0.0 ? decibels (m.quick[b], m.nudged[b]) : std::numeric_limits<double>::infinity());
    return worst;
}

/** The bound, with every band's figures in the message when it fails. */
inline void expectWithinSensitivity (const Measurement& m, const std::string& what)
{
    std::string bandsText;
    bool within = true;
    for (int b = 0; b < numBands; ++b)
    {
        within = within && m.quick[b] <= allowedEnergyRatio * m.nudged[b];
        bandsText += std::string ("\n  ") + bands[b].name + ": quick " + std::to_string (decibels (m.quick[b], m.output[b]))
                   + " dB, one-ulp nudge " + std::to_string (decibels (m.nudged[b], m.output[b])) + " dB (of the band's output)";
    }

    EXPECT_TRUE (within) << what << bandsText;
}

/** The third-octave levels over a set of measurements (the programs at one
    rate and width): the quick form's level changes within 0.01 dB, or where
    the plain form's own one-ulp sensitivity moves a third octave further
    (the lowest ones, where the level filters act, and that by a different
    amount in every program), within twice the largest such move (the 6 dB
    of energy above, as a level). */
inline void expectThirdOctavesWithinSensitivity (const std::vector<Measurement>& measurements, const std::string& what)
{
    double quick = 0.0, nudge = 0.0, at = 0.0;
    for (const auto& m : measurements)
    {
        if (m.worstLevelDb > quick)
        {
            quick = m.worstLevelDb;
            at = m.worstLevelHz;
        }
        nudge = std::max (nudge, m.worstNudgedLevelDb);
    }

    EXPECT_LE (quick, std::max (allowedLevelDb, 2.0 * nudge))
        << what << ": worst third octave at " << at << " Hz; the one-ulp nudges move one by up to " << nudge << " dB";
}

} // namespace sensitivity
