#pragma once

#include "editor/PanelLayout.h"

/** Where every control of the EQ panel sits, in panel pixels. The faceplate
    artwork (resources/art/faceplate_cuvo.py) reads these lines too, so its
    scales, frames and legends stay under the controls. */
namespace VantorCUVO::layout
{

constexpr int panelWidth = 300;
constexpr int panelHeight = 525;

// Left half: high section, power lamp, bandwidth, low section, EQ IN.
constexpr trivanta::ControlBounds hiAttenFreqSwitch { 18, 80, 40, 47 };
constexpr trivanta::ControlBounds hiAttenKnob { 58, 63, 84, 84 };
constexpr trivanta::ControlBounds hiBoostKnob { 7, 150, 84, 84 };
constexpr trivanta::ControlBounds powerLamp { 22, 270, 17, 17 };
constexpr trivanta::ControlBounds bandwidthKnob { 58, 236, 84, 84 };
constexpr trivanta::ControlBounds loBoostKnob { 8, 320, 84, 84 };
constexpr trivanta::ControlBounds loFreqSwitch { 95, 340, 40, 47 };
constexpr trivanta::ControlBounds loAttenKnob { 59, 407, 84, 84 };
constexpr trivanta::ControlBounds eqInButton { 1, 432, 60, 60 };

// Right half: mid/side selector on its legend, high frequency, pad, ANALOG.
constexpr trivanta::ControlBounds midSideLegend { 155, 41, 140, 95 };
constexpr trivanta::ControlBounds midSideSwitch { 205, 59, 40, 47 };
constexpr trivanta::ControlBounds hiFreqKnob { 183, 181, 84, 84 };
constexpr trivanta::ControlBounds padKnob { 183, 320, 84, 84 };
constexpr trivanta::ControlBounds analogButton { 195, 432, 60, 60 };

} // namespace VantorCUVO::layout
