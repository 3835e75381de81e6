#include "CoefficientGlide.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace xvk
{

namespace
{
    /** The smallest level envelope e whose 5 e rounds above 3, where the
        level filter's position is 1 exactly. */
    const double clampedEnvelope = []
    {
        double e = 0.6;
        while (5.0 * e <= 3.0)
            e = std::nextafter (e, 1.0);
        return e;
    }();
} // namespace

void keepingInterval (const double (&base)[5], const double (&span)[5], const double (&inverseSpan)[5],
                      const float (&c)[5], double& from, double& to) noexcept
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    from = -infinity;
    to = infinity;

    for (int k = 0; k < 5; ++k)
    {
        if (span[k] == 0.0)
            continue; // the same coefficient at every position

        if (! std::isnormal (c[k]) || ! std::isfinite (base[k]) || ! std::isfinite (inverseSpan[k]))
        {
            from = infinity;
            to = -infinity;
            return;
        }

        // Doubles strictly between the midpoints to the neighbouring floats
        // round to c[k]. The margin is far above the roundings of base +
        // position * span and of the arithmetic here (a few 2^-53 of
        // |base| + |span| for positions within 0..1), and far below a float
        // step of the coefficients. (Neighbours by their bits: c[k] is a
        // normal float.)
        std::uint32_t bits;
        std::memcpy (&bits, &c[k], sizeof bits);
        const std::uint32_t awayBits = bits + 1, towardsBits = bits - 1;
        float away, towards;
        std::memcpy (&away, &awayBits, sizeof away);
        std::memcpy (&towards, &towardsBits, sizeof towards);
        const bool positive = c[k] > 0.0f;

        const double below = 0.5 * ((double) c[k] + (double) (positive ? towards : away));
        const double above = 0.5 * ((double) c[k] + (double) (positive ? away : towards));
        const double margin = 0x1p-44 * (std::abs (base[k]) + std::abs (span[k]));
        double low = (below + margin - base[k]) * inverseSpan[k];
        double high = (above - margin - base[k]) * inverseSpan[k];

        if (span[k] < 0.0)
            std::swap (low, high);

        from = juce::jmax (from, low);
        to = juce::jmin (to, high);
    }
}

void envelopesKeeping (double envelope, double installed, double& from, double& to) noexcept
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const double positionFrom = from, positionTo = to;
    from = infinity;
    to = -infinity;

    if (! (envelope >= 0.0 && envelope < infinity))
        return;

    const double clampFrom = clampedEnvelope;

    if (installed == 1.0 || 5.0 * envelope > 3.0)
    {
        if (installed == 1.0)
        {
            from = clampFrom;
            to = infinity;
        }

        return;
    }

    // The position p(e) = R (5 e), R = rationalTanh, rises and is concave
    // (R' = 9 (t^2 - 9)^2 / (9 t^2 + 27)^2 falls on 0..3, and stays 0 beyond),
    // and p(0) = 0: below the envelope now it lies above the chord from the
    // origin, above it below the tangent. Each evaluation is within a few
    // 2^-53 of the exact one; the bounds keep 2^-44 of room.
    const double t = 5.0 * envelope;
    const double now = rationalTanh (t);
    const double room = 0x1p-44;

    if (! (now >= positionFrom && now <= positionTo))
        return;

    const double lowest = positionFrom + std::abs (positionFrom) * room;
    from = positionFrom <= 0.0 ? -infinity : (now > 0.0 ? envelope * (lowest / now) : infinity);

    if (positionTo >= 1.0 + 0x1p-40)
    {
        to = infinity; // every position, the clamped 1 included
    }
    else
    {
        const double highest = positionTo - std::abs (positionTo) * room;
        const double root = 9.0 - t * t, denominator = 9.0 * t * t + 27.0;
        const double slope = 5.0 * 9.0 * root * root / (denominator * denominator) * (1.0 + room);
        to = slope > 0.0 ? juce::jmin (envelope + (highest - now) / slope, std::nextafter (clampFrom, 0.0)) : envelope;
    }

    // What the bounds promise, checked where it is cheap: at the ends.
    if (! (from <= envelope && envelope <= to)
        || (from > 0.0 && ! (rationalTanh (5.0 * from) >= positionFrom))
        || (to < infinity && ! (rationalTanh (5.0 * to) <= positionTo)))
    {
        from = infinity;
        to = -infinity;
    }
}

} // namespace xvk
