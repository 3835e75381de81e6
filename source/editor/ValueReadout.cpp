#include "ValueReadout.h"

namespace trivanta
{

ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    setAlwaysOnTop (true);
}

juce::Font ValueReadout::font()
{
    return juce::Font ("Roboto Condensed", 13.0f, juce::Font::plain);
}

void ValueReadout::showFor (const juce::String& newText, juce::Rectangle<int> control)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }

    const int width = juce::roundToInt (font().getStringWidthFloat (text)) + 12;
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : control;
    setBounds (placeBeside (control, width, height, area));
    setVisible (true);
}

juce::Rectangle<int> ValueReadout::placeBeside (juce::Rectangle<int> control, int width, int boxHeight, juce::Rectangle<int> area)
{
    const int x = control.getCentreX() - width / 2;
    const juce::Rectangle<int> candidates[] {
        { x, control.getY() - gap - boxHeight, width, boxHeight },
        { x, control.getBottom() + gap, width, boxHeight },
        { control.getRight() + gap, control.getCentreY() - boxHeight / 2, width, boxHeight },
        { control.getX() - gap - width, control.getCentreY() - boxHeight / 2, width, boxHeight },
    };

    // Slid sideways into the area, the first place that stays clear of the control.
    for (const auto& candidate : candidates)
    {
        const auto inside = candidate.constrainedWithin (area);
        if (! inside.intersects (control) && area.contains (inside))
            return inside;
    }

    return candidates[0].constrainedWithin (area);
}

void ValueReadout::paint (juce::Graphics& g)
{
    // As the faceplates' own readout windows: near-black, a faint rim.
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xf0121212));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

} // namespace trivanta
