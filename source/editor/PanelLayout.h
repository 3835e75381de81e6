#pragma once

#include <juce_graphics/juce_graphics.h>

namespace trivanta
{

/** Where a control sits on a panel, in panel pixels. The panels' layout
    headers (*Layout.h) hold one of these per control, one per line as
    `constexpr ControlBounds name { x, y, width, height };`: the artwork
    generator (resources/art) reads the same lines to put scales, LED holes
    and button frames under the controls. */
struct ControlBounds
{
    int x, y, width, height;

    juce::Rectangle<int> toRectangle() const noexcept { return { x, y, width, height }; }
};

} // namespace trivanta
