#pragma once

#include "PelkAudioProcessor.h"

#include "editor/ModulePanel.h"
#include "editor/VantorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace VantorPelk
{

/** The compressor's front panel (300 x 525): six knobs, four three-position
    switches, four lamp buttons and a 20-LED gain-reduction meter.

    It writes user edits into the module through ModuleEdits and keeps in step
    with the module by polling: every 80 ms it copies the settings into the
    controls (refresh), every 50 ms it shows the meter (updateMeter). Neither
    writes anything back. */
class PelkUI : public trivanta::ModulePanel
{
public:
    explicit PelkUI (PelkAudioProcessor& processor);
    ~PelkUI() override;

    void resized() override;

    /** Shows the module's current settings on the controls and lamps. */
    void refresh() override;

    /** Lights one LED per dB of the module's gain reduction. */
    void updateMeter() override;

    /** Lights LED k (1 to 20) when meterDb is at or below -k dB. */
    void showGainReduction (double meterDb);

    static constexpr int numMeterLeds = 20;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** The ten sliders in the order of their parameters (0 to 9). */
    std::array<juce::Slider*, 10> sliders();

    /** The four lamp buttons in the order of their parameters (10 to 13). */
    std::array<juce::Button*, 4> buttons();

    /** The module parameter a slider or lamp shows, or -1. */
    int parameterOf (const juce::Slider* slider) override;
    int parameterOf (const juce::Button* button) override;

    PelkAudioProcessor& processor;

    trivanta::VantorKnob inputKnob, outputKnob, mixKnob, contAttackKnob, contReleaseKnob, stereoLinkKnob;
    trivanta::VantorSwitch attackSwitch, releaseSwitch, ratioSwitch, hpfSwitch;
    trivanta::VantorGreenButton compressorInButton;
    trivanta::VantorYellowButton contOnButton;
    trivanta::VantorBlueButton linkOnButton;
    trivanta::VantorRedButton analogButton;
    std::array<juce::ImageButton, numMeterLeds> meterLeds;
    juce::ImageButton powerLed;

    // What the panel last showed, for switching a section on when its
    // controls are touched.
    bool moduleActiveShown = true;
    bool continuousShown = false;
    bool linkShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkUI)
};

} // namespace VantorPelk
