#pragma once

#include <cmath>

namespace trivanta
{

/** The host value that converts back (through toStored) to exactly the stored
    value, searched a few float steps either side of an estimate within 0..1;
    the estimate when none does. An inverse through a logarithm can miss by a
    step, and a saved session would then reopen with a gain one rounding away
    from the one it held. */
template <typename ToStored>
float exactHostValue (float estimate, double stored, ToStored&& toStored) noexcept
{
    if (toStored (estimate) == stored)
        return estimate;

    float below = estimate, above = estimate;

    for (int step = 0; step < 4; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);

        if (toStored (below) == stored)
            return below;

        if (toStored (above) == stored)
            return above;
    }

    return estimate;
}

} // namespace trivanta
