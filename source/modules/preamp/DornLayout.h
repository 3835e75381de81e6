#pragma once

#include "editor/PanelLayout.h"

// Where the preamp panel's controls sit, in panel pixels. The faceplate art
// (resources/art/faceplate_dorn.py) reads these lines too, so keep one
// constant per line in this form.
namespace VantorDorn::layout
{

constexpr int panelWidth { 300 };
constexpr int panelHeight { 525 };

constexpr trivanta::ControlBounds gainKnob { 8, 70, 84, 84 };
constexpr trivanta::ControlBounds outputKnob { 58, 161, 84, 84 };
constexpr trivanta::ControlBounds hiBoostKnob { 8, 251, 84, 84 };
constexpr trivanta::ControlBounds lowBoostKnob { 58, 349, 84, 84 };
constexpr trivanta::ControlBounds lpKnob { 183, 70, 84, 84 };
constexpr trivanta::ControlBounds hpKnob { 184, 295, 84, 84 };

constexpr trivanta::ControlBounds hiFreqSwitch { 92, 268, 40, 47 };
constexpr trivanta::ControlBounds lowFreqSwitch { 15, 366, 40, 47 };

constexpr trivanta::ControlBounds eqButton { -1, 435, 60, 60 };
constexpr trivanta::ControlBounds polButton { 47, 435, 60, 60 };
constexpr trivanta::ControlBounds analogButton { 95, 435, 60, 60 };
constexpr trivanta::ControlBounds lpSlopeButton { 167, 201, 60, 60 };
constexpr trivanta::ControlBounds lpOnButton { 230, 201, 60, 60 };
constexpr trivanta::ControlBounds hpSlopeButton { 167, 427, 60, 60 };
constexpr trivanta::ControlBounds hpOnButton { 230, 427, 60, 60 };
constexpr trivanta::ControlBounds linkButton { 20, 184, 15, 15 };

constexpr trivanta::ControlBounds lpReadout { 165, 56, 128, 12 };
constexpr trivanta::ControlBounds hpReadout { 165, 280, 128, 12 };

constexpr trivanta::ControlBounds powerLed { 22, 219, 17, 17 };

// LEDs are ledSize square. Meter bottom to top: SIG, D, U, O, L.
constexpr int ledSize { 17 };
constexpr int meterLedX { 112 };
constexpr int meterLedY[] { 125, 109, 93, 78, 62 };

// Slope LEDs left to right: 6, 12, 18, 24, 36 dB/oct.
constexpr int slopeLedX[] { 169, 193, 216, 240, 264 };
constexpr int lpSlopeLedY { 178 };
constexpr int hpSlopeLedY { 403 };

} // namespace VantorDorn::layout
