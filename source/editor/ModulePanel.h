#pragma once

#include "Artwork.h"
#include "ModuleEdits.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace trivanta
{

/** What the three module panels share: the two faceplate halves, the polling
    that keeps the controls in step with the module, and the bracketing of a
    slider drag as one edit.

    A panel keeps no values of its own. While shown, it copies the module's
    settings into its controls every 80 ms (refresh) and, if it has a meter,
    reads the meter every 50 ms (updateMeter); neither writes anything back.
    Both also run at once when the panel is shown, so it never shows its
    construction state. */
class ModulePanel : public juce::Component,
                    public juce::MultiTimer,
                    protected juce::Slider::Listener,
                    protected juce::Button::Listener
{
public:
    enum TimerID
    {
        refreshTimer = 0,
        meterTimer = 2
    };

    static constexpr int refreshMilliseconds = 80;
    static constexpr int meterMilliseconds = 50;

    /** Copies the module's settings into every control, without notification. */
    virtual void refresh() = 0;

    /** Shows the module's meter (panels without one do nothing). */
    virtual void updateMeter() {}

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback (int timerID) override;

protected:
    ModulePanel (ModuleProcessor& module, artwork::Picture leftHalf, artwork::Picture rightHalf, bool hasMeter);

    /** The module parameter a slider edits (at the moment), or -1. */
    virtual int parameterOf (const juce::Slider* slider) = 0;

    // A drag, a double-click reset or a wheel move is one edit (JUCE brackets
    // all three with drag start and end).
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    ModuleEdits edits;

private:
    const juce::Image leftPlate, rightPlate;
    const bool hasMeter;

    JUCE_DECLARE_NON_COPYABLE (ModulePanel)
};

} // namespace trivanta
