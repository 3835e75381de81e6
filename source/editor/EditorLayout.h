#pragma once

#include "PanelLayout.h"

namespace trivanta::layout
{

// The plug-in window: a rack frame with the three module panels side by side
// in run order, a title and two arrows under each slot, and the header line.

constexpr int editorWidth = 940;
constexpr int editorHeight = 565;

/** The panel in slot 0, 1 or 2 (left to right). */
constexpr ControlBounds panelInSlot (int slot) noexcept { return { slot * 300 + 20, 20, 300, 525 }; }

/** The title under slot 0, 1 or 2. */
constexpr ControlBounds titleOfSlot (int slot) noexcept { return { slot * 300 + 145, 542, 50, 24 }; }

constexpr ControlBounds slot0Right { 195, 549, 19, 10 };
constexpr ControlBounds slot1Left { 426, 549, 19, 10 };
constexpr ControlBounds slot1Right { 495, 549, 19, 10 };
constexpr ControlBounds slot2Left { 726, 549, 19, 10 };

constexpr ControlBounds productLabel { 320, -1, 150, 24 };
constexpr ControlBounds versionLabel { 470, -1, 150, 24 };
constexpr ControlBounds updateNotice { 96, 0, 150, 21 };

} // namespace trivanta::layout
