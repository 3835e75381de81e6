#pragma once

#include "editor/PanelLayout.h"

// Where the compressor panel's controls sit (panel pixels, 300 x 525). The
// faceplate art (resources/art/faceplate_pelk.py) reads these lines too.
namespace VantorPelk::layout
{

constexpr trivanta::ControlBounds inputKnob { 13, 67, 84, 84 };
constexpr trivanta::ControlBounds outputKnob { 13, 169, 84, 84 };
constexpr trivanta::ControlBounds mixKnob { 13, 337, 84, 84 };
constexpr trivanta::ControlBounds attackSwitch { 6, 279, 40, 47 };
constexpr trivanta::ControlBounds releaseSwitch { 67, 279, 40, 47 };
constexpr trivanta::ControlBounds ratioSwitch { 51, 433, 40, 47 };
constexpr trivanta::ControlBounds hpfSwitch { 98, 433, 40, 47 };
constexpr trivanta::ControlBounds contAttackKnob { 183, 67, 84, 84 };
constexpr trivanta::ControlBounds contReleaseKnob { 183, 170, 84, 84 };
constexpr trivanta::ControlBounds stereoLinkKnob { 183, 337, 84, 84 };
constexpr trivanta::ControlBounds compressorInButton { 0, 429, 60, 60 };
constexpr trivanta::ControlBounds contOnButton { 197, 260, 60, 60 };
constexpr trivanta::ControlBounds linkOnButton { 165, 429, 60, 60 };
constexpr trivanta::ControlBounds analogButton { 229, 429, 60, 60 };
constexpr trivanta::ControlBounds powerLed { 114, 404, 17, 17 };

// Gain-reduction LEDs 1 to 20 dB, top to bottom: one column of squares.
constexpr int meterLedX { 114 };
constexpr int meterLedSize { 17 };
constexpr int meterLedY[] { 74, 89, 105, 121, 137, 152, 168, 184, 200, 215, 231, 247, 263, 278, 293, 309, 325, 340, 356, 372 };

} // namespace VantorPelk::layout
