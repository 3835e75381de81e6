#pragma once

#include "Dorn500AudioProcessor.h"

#include "editor/ModuleEdits.h"
#include "editor/VantorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace VantorDorn
{

/** The preamp's panel: gain and output with their link, the two boosts with
    their frequency switches, low- and high-pass with slope and on buttons,
    EQ, polarity and analog buttons, a five-LED level meter and the filter
    frequency readouts.

    It keeps no values of its own: a refresh copies the module's settings into
    the controls every 80 ms and the meter reads the module's level every
    50 ms, both without writing anything back. User edits go to the module
    through ModuleEdits, each bracketed in change gestures.
*/
class DornUI : public juce::Component,
               public juce::MultiTimer,
               private juce::Slider::Listener,
               private juce::Button::Listener
{
public:
    explicit DornUI (Dorn500AudioProcessor& processor);
    ~DornUI() override;

    /** Copies the module's settings into every control (timer 0). */
    void refresh();

    /** Lights the meter from the module's level (timer 2). */
    void updateMeter();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback (int timerID) override;

    enum TimerID { refreshTimer = 0, meterTimer = 2 };

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** The module parameter a knob or switch writes first, or -1. */
    int parameterOf (const juce::Slider* slider) const noexcept;

    /** Touching a tone control switches the EQ on. */
    void engageEq();

    /** Steps a filter's slope 6 -> 12 -> 18 -> 24 -> 36 -> 6 dB/oct and
        switches the filter on. */
    void stepSlope (int slopeIndex, int onIndex, bool& filterOn);

    void addKnob (trivanta::VantorKnob& knob, const char* id, double doubleClickValue);
    void addSwitch (trivanta::VantorSwitch& control, const char* id);
    void addButton (juce::Button& button, const char* id);
    void addLed (juce::ImageButton& led, const juce::String& id, trivanta::artwork::Picture picture);
    void addReadout (juce::Label& readout, const char* id);

    Dorn500AudioProcessor& processor;
    trivanta::ModuleEdits edits;

    juce::Image leftHalf, rightHalf;

    trivanta::VantorKnob gainKnob, outputKnob, hiBoostKnob, lowBoostKnob, lpKnob, hpKnob;
    trivanta::VantorSwitch hiFreqSwitch, lowFreqSwitch;
    trivanta::VantorGreenButton eqButton, lpSlopeButton, hpSlopeButton;
    trivanta::VantorYellowButton polButton, lpOnButton, hpOnButton;
    trivanta::VantorRedButton analogButton;
    trivanta::LinkButton linkButton;
    juce::Label lpReadout, hpReadout;
    juce::ImageButton powerLed;
    std::array<juce::ImageButton, 5> meterLeds, lpSlopeLeds, hpSlopeLeds;

    // Switch states as of the last refresh, read by the edits that follow
    // them (gain link, auto-engaging EQ and filters).
    bool link = true, eqOn = true, lpOn = false, hpOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DornUI)
};

} // namespace VantorDorn
