#pragma once

#include <algorithm>

/** Knob taper of the level and boost controls: the lower 60 % of the knob's
    travel covers host values 0 to 0.15 and the upper 40 % covers 0.15 to 1,
    so the useful range of a linear gain gets most of the travel. */
namespace trivanta::taper
{

/** Host value of a knob position 0..1. */
inline double toParameter (double knob)
{
    return std::min (knob, std::max (2.125 * knob - 1.125, 0.25 * knob));
}

/** Knob position that shows a host value (the inverse of toParameter). */
inline double toKnob (double parameter)
{
    return std::max (parameter, std::min (4.0 * parameter, (parameter + 1.125) / 2.125));
}

} // namespace trivanta::taper
