#pragma once

namespace xvk
{

/** Highest corner, as a fraction of the sample rate, that the analog-modelled
    designs are allowed to reach. */
constexpr double maxCornerRatio = 0.49;

/** A corner that may come out of a circuit model: anything not below
    maxCornerRatio * sampleRate is held there. */
constexpr double limitCorner (double frequency, double sampleRate) noexcept
{
    const double limit = maxCornerRatio * sampleRate;
    return limit > frequency ? frequency : limit;
}

/** A filter frequency taken as is below Nyquist. At or above Nyquist the
    bilinear and peak designs turn unstable (tan() and sin() change sign), so
    such a setting is designed at maxCornerRatio * sampleRate instead. */
constexpr double belowNyquist (double frequency, double sampleRate) noexcept
{
    return frequency < 0.5 * sampleRate ? frequency : maxCornerRatio * sampleRate;
}

} // namespace xvk
