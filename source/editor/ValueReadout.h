#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trivanta
{

/** The small label that shows a control's value while it is hovered or moved:
    white Roboto Condensed on a dark plate with a thin light rim, like the
    legends and readouts on the faceplates. It only shows: it takes no mouse,
    keyboard focus or place among the accessible controls (the control itself
    reports its value). */
class ValueReadout : public juce::Component
{
public:
    ValueReadout();

    /** Shows a text next to a control (bounds in the parent's coordinates),
        inside the parent. */
    void showFor (const juce::String& text, juce::Rectangle<int> control);

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

    /** Where a box of a size goes beside a control inside an area: centred
        above it, else below it, else beside it; never over the control
        where the area leaves room, and always inside the area. */
    static juce::Rectangle<int> placeBeside (juce::Rectangle<int> control, int width, int height, juce::Rectangle<int> area);

    /** The readout's font (also the value entry field's). */
    static juce::Font font();

    static constexpr int height = 16;
    static constexpr int gap = 3;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueReadout)
};

} // namespace trivanta
