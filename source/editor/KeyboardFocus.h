#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trivanta
{

/** How the focused control of the window got its focus, which decides what
    keys do there. Keys act on a control the user chose, by Tab or a click;
    the focus JUCE hands to the first control when the window is activated
    moves nothing. Space acts only after Tab, and only then shows the focus
    mark: after a click Space stays the host's transport key. */
struct FocusOrigin
{
    void changed (juce::Component::FocusChangeType cause) noexcept
    {
        byTab = cause == juce::Component::focusChangedByTabKey;
        byUser = byTab || cause == juce::Component::focusChangedByMouseClick;
    }

    bool allows (const juce::KeyPress& key) const noexcept
    {
        return key.getKeyCode() == juce::KeyPress::spaceKey ? byTab : byUser;
    }

    bool showsMark() const noexcept { return byTab; }

    /** The mark around a focused control: a thin light rim with round corners. */
    static void paintMark (juce::Graphics& g, juce::Rectangle<float> control)
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawRoundedRectangle (control, 4.0f, 1.5f);
    }

    bool byTab = false, byUser = false;
};

/** A control (on any JUCE component class) that remembers how it got the
    keyboard focus, and has its parent, which draws the mark, repaint it. */
template <typename Base>
class RemembersFocus : public Base
{
public:
    using Base::Base;

    FocusOrigin focusOrigin;

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        focusOrigin.changed (cause);
        Base::focusGained (cause);
        repaintMark();
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        Base::focusLost (cause);
        repaintMark();
    }

    void repaintMark()
    {
        if (auto* parent = this->getParentComponent())
            parent->repaint (this->getBounds().expanded (6));
    }
};

} // namespace trivanta
