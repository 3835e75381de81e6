#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace trivanta::editorScale
{

// The window keeps its 940 x 565 layout and shows it scaled, from three
// quarters to twice its size; the artwork is drawn at twice its size, so every
// scale in that range stays sharp. A host's display scale multiplies with it.

constexpr double smallest = 0.75;
constexpr double largest = 2.0;

/** The window's size at a scale (clamped to the range). */
juce::Rectangle<int> sizeAt (double scale) noexcept;

/** The scale a window of this size shows: the width decides when the height
    agrees with it to a pixel, otherwise the layout fits inside; clamped to the
    range. */
double ofSize (int width, int height) noexcept;

/** Keeps a window at sizes of the layout's own proportions within the range.
    A host's size is filled as far as the proportions allow, never overrun
    (hosts that read the limits and aspect ratio themselves, as VST3's size
    check does, arrive at the same sizes); while the user drags the grip the
    window follows the pointer's larger move instead. A request in the
    layout's proportions to a pixel is taken by its width (1410 x 848 is
    150 %), which JUCE's own fitting, rounding the width from the height,
    would miss. */
class Constrainer : public juce::ComponentBoundsConstrainer
{
public:
    Constrainer();

    /** From a grip's press (with the window's size then) to its release. */
    void followPointerFrom (juce::Rectangle<int> startSize) noexcept { pointerStart = ofSize (startSize.getWidth(), startSize.getHeight()); }
    void stopFollowingPointer() noexcept { pointerStart.reset(); }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    std::optional<double> pointerStart; // the scale when the grip was pressed
};

/** The scale the user last gave a window in this process (1 until then): a
    new window opens at it. Nothing is stored beyond the process, as the
    plug-in keeps no settings of its own; this is the one place to change if
    it ever should. */
double lastChosen() noexcept;
void choose (double scale) noexcept;

} // namespace trivanta::editorScale
