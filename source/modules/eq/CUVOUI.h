#pragma once

#include "VantorCuvoAudioProcessor.h"

#include "editor/ModulePanel.h"
#include "editor/VantorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VantorCUVO
{

/** The EQ module's panel: seven knobs, three switches and two lamp buttons on
    a two-part faceplate.

    One set of band controls edits whichever band set the module shows: the
    stereo set, or in mid/side mode the mid or the side set, chosen with the
    mid/side selector (parameter ActiveChannel). The panel keeps no parameter
    state of its own: every 80 ms it copies the module's live settings into the
    controls, without notification, so the refresh never writes anything back.
    Only a user's edit writes, through ModuleEdits, bracketed in change
    gestures; moving any control of a switched-off module switches it on.
*/
class CUVOUI : public trivanta::ModulePanel
{
public:
    explicit CUVOUI (VantorCuvoAudioProcessor& processor);
    ~CUVOUI() override;

    void resized() override;

    /** Copies the module's live settings into the controls (the 80 ms tick). */
    void refresh() override;

    /** The band set the controls show and edit: 0 stereo, 1 mid, 2 side. */
    int getCurrentSet() const noexcept { return currentSet; }

private:
    /** A knob or switch that edits one parameter of the current band set. */
    struct BandControl
    {
        juce::Slider& slider;
        int offset;      // parameter index within a band set
        bool tapered;    // boost taper between knob and parameter
        const char* title; // for assistive technology, before the set's name
    };

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** The module-level parameter a slider edits now, or -1. */
    int parameterOf (const juce::Slider* slider) override;
    int parameterOf (const juce::Button* button) override;
    const BandControl* bandControlFor (const juce::Slider* slider) const;

    /** Switches the module on if it is off (a user's edit of a bypassed EQ). */
    void switchOnIfOff();

    VantorCuvoAudioProcessor& processor;

    int currentSet = stereoSet;

    trivanta::VantorSwitch hiAttenFreqSwitch, loFreqSwitch, midSideSwitch;
    trivanta::VantorKnob hiAttenKnob, hiBoostKnob, bandwidthKnob, loBoostKnob, loAttenKnob, hiFreqKnob, padKnob;
    trivanta::VantorGreenButton eqInButton;
    trivanta::VantorRedButton analogButton;
    juce::ImageButton midSideLegend, powerLamp;

    const std::array<BandControl, VantorCuvoAudioProcessor::parametersPerSet> bandControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CUVOUI)
};

} // namespace VantorCUVO
