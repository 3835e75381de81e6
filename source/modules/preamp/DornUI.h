#pragma once

#include "Dorn500AudioProcessor.h"

#include "editor/ModulePanel.h"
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
class DornUI : public trivanta::ModulePanel
{
public:
    explicit DornUI (Dorn500AudioProcessor& processor);
    ~DornUI() override;

    void refresh() override;

    /** Lights the meter from the module's level. */
    void updateMeter() override;

    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** The module's level as the meter shows it (falling once audio stops). */
    float shownLevel() const noexcept;

    /** The module parameter a knob or switch writes first, or -1. */
    int parameterOf (const juce::Slider* slider) override;

    /** The module parameter a button writes, or -1 (the LEDs). */
    int parameterOf (const juce::Button* button) override;

    void writeButtonValue (juce::Button& button, float value) override;

    /** Switches a section on (the EQ for a tone control, a filter for its
        knob or slope) if the panel last showed it off. */
    void switchOnOnce (int index, bool& shownOn);

    /** Steps a filter's slope 6 -> 12 -> 18 -> 24 -> 36 -> 6 dB/oct and
        switches the filter on. */
    void stepSlope (int slopeIndex, int onIndex, bool& filterOn);

    void addKnob (trivanta::VantorKnob& knob, const char* id, double doubleClickValue);
    void addSwitch (trivanta::VantorSwitch& control, const char* id);
    void addButton (juce::Button& button, const char* id);
    void addLed (juce::ImageButton& led, const juce::String& id, trivanta::artwork::Picture picture);
    void addReadout (juce::Label& readout, const char* id);

    Dorn500AudioProcessor& processor;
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
