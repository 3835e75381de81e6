/*
 * Builds and drives the EQ panel. The constructor sets up knob ranges, double-click defaults,
 * component IDs and listeners, registers the controls with ModulePanel in keyboard order, then
 * runs a first refresh. refresh copies one snapshot of the processor's settings into the controls
 * without notification, and picks the band set shown from activeChannel, or the stereo set when
 * the module does not have two input channels. User edits arrive in sliderValueChanged and
 * buttonClicked, which map the control to a parameter index through parameterOf and bandControlFor
 * and write it through edits. A band control's index depends on currentSet, which only refresh
 * updates.
 */
#include "CUVOUI.h"

#include "CuvoLayout.h"

#include "editor/KnobTaper.h"

namespace VantorCUVO
{

namespace
{
    using Picture = trivanta::artwork::Picture;
    using Param = VantorCuvoAudioProcessor;

    /** Selectors with three steps show them as lever down, centre, up; other
        steps leave the lever where it is. */
    void showStep (juce::Slider& selector, int step)
    {
        // Any other step value leaves the lever where it is; for example, step 1 sets 0.5, the
        // centre position.
        if (step >= 0 && step <= 2)
            selector.setValue (step * 0.5, juce::dontSendNotification);
    }
} // namespace

//==============================================================================
CUVOUI::CUVOUI (VantorCuvoAudioProcessor& p)
    : ModulePanel (p, Picture::eqLeft, Picture::eqRight, false),
      processor (p),
      bandControls { {
          { hiAttenFreqSwitch, Param::hiAttenFreqParam, false, "EQ high attenuation frequency" },
          { hiAttenKnob, Param::hiAttenParam, false, "EQ high attenuation" },
          { hiBoostKnob, Param::hiBoostParam, true, "EQ high boost" },
          { hiFreqKnob, Param::hiFreqParam, false, "EQ high boost frequency" },
          { bandwidthKnob, Param::hiQParam, false, "EQ bandwidth" },
          { loBoostKnob, Param::loBoostParam, true, "EQ low boost" },
          { loFreqSwitch, Param::loFreqParam, false, "EQ low frequency" },
          { loAttenKnob, Param::loAttenParam, true, "EQ low attenuation" },
          { padKnob, Param::padParam, false, "EQ pad" },
      } }
{
    // Promises that the panel paints its whole area, so JUCE need not draw anything behind it.
    setOpaque (true);

    // The seven positions 3, 4, 5, 6, 8, 10, 16 kHz over a half turn.
    hiFreqKnob.setRange (0.0, 1.0, 1.0 / 6.0);
    // The sixth-step interval gives seven stops across this half turn. Knob value 0.5 is step 3,
    // which refresh derives as HiFreq / 6.0.
    hiFreqKnob.setPointerSweep (-juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);

    // These are knob positions, not parameter values. In refresh's mapping, padKnob 1.0 is a pad
    // gain of 1 (0 dB), hiFreqKnob 0.5 is step 3, and bandwidth 0.5 matches HiQ's starting 0.5.
    hiAttenKnob.setDoubleClickReturnValue (true, 0.0);
    hiBoostKnob.setDoubleClickReturnValue (true, 0.0);
    bandwidthKnob.setDoubleClickReturnValue (true, 0.5);
    loBoostKnob.setDoubleClickReturnValue (true, 0.0);
    loAttenKnob.setDoubleClickReturnValue (true, 0.0);
    hiFreqKnob.setDoubleClickReturnValue (true, 0.5);
    padKnob.setDoubleClickReturnValue (true, 1.0);

    // The legend sits behind the selector: add it first.
    trivanta::setUpIndicator (midSideLegend, Picture::midSideLegend);
    trivanta::setUpIndicator (powerLamp, Picture::greenLed);

    const std::pair<juce::ImageButton*, const char*> indicators[] {
        { &midSideLegend, "midSideLegend" }, { &powerLamp, "powerLamp" },
    };

    for (auto [indicator, id] : indicators)
    {
        indicator->setComponentID (id);
        // The indicators take no clicks, so a click on the legend reaches the selector above it,
        // not the legend.
        indicator->setInterceptsMouseClicks (false, false);
        // The indicators are added before the sliders, so they sit below them in z-order.
        addAndMakeVisible (indicator);
    }

    const std::pair<juce::Slider*, const char*> sliders[] {
        { &hiAttenFreqSwitch, "hiAttenFreqSwitch" }, { &hiAttenKnob, "hiAttenKnob" },
        { &hiBoostKnob, "hiBoostKnob" },             { &bandwidthKnob, "bandwidthKnob" },
        { &loBoostKnob, "loBoostKnob" },             { &loFreqSwitch, "loFreqSwitch" },
        { &loAttenKnob, "loAttenKnob" },             { &hiFreqKnob, "hiFreqKnob" },
        { &padKnob, "padKnob" },                     { &midSideSwitch, "midSideSwitch" },
    };

    for (auto [slider, id] : sliders)
    {
        slider->setComponentID (id);
        // Every slider here, including midSideSwitch, reports to sliderValueChanged.
        slider->addListener (this);
        addAndMakeVisible (slider);
    }

    const std::pair<juce::Button*, const char*> buttons[] {
        { &eqInButton, "eqInButton" }, { &analogButton, "analogButton" },
    };

    for (auto [button, id] : buttons)
    {
        button->setComponentID (id);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Keyboard order: the left half top to bottom (left to right within a
    // row), then the right half.
    const auto addBandControl = [this] (trivanta::VantorSlider& slider) {
        // Only sliders listed in bandControls are passed in, so control is not null; midSideSwitch
        // is registered directly below.
        const auto* control = bandControlFor (&slider);
        addControl (slider, control->title, control->tapered);
    };
    addBandControl (hiAttenFreqSwitch);
    addBandControl (hiAttenKnob);
    addBandControl (hiBoostKnob);
    addBandControl (bandwidthKnob);
    addBandControl (loBoostKnob);
    addBandControl (loFreqSwitch);
    addBandControl (loAttenKnob);
    addControl (eqInButton, "EQ in");
    addControl (midSideSwitch, "EQ channel set");
    addBandControl (hiFreqKnob);
    addBandControl (padKnob);
    addControl (analogButton, "EQ analog");

    // Controls show the live settings before the first paint; setSize then triggers resized.
    refresh();
    setSize (layout::panelWidth, layout::panelHeight);
}

CUVOUI::~CUVOUI() = default;

//==============================================================================
void CUVOUI::resized()
{
    hiAttenFreqSwitch.setBounds (layout::hiAttenFreqSwitch.toRectangle());
    hiAttenKnob.setBounds (layout::hiAttenKnob.toRectangle());
    hiBoostKnob.setBounds (layout::hiBoostKnob.toRectangle());
    powerLamp.setBounds (layout::powerLamp.toRectangle());
    bandwidthKnob.setBounds (layout::bandwidthKnob.toRectangle());
    loBoostKnob.setBounds (layout::loBoostKnob.toRectangle());
    loFreqSwitch.setBounds (layout::loFreqSwitch.toRectangle());
    loAttenKnob.setBounds (layout::loAttenKnob.toRectangle());
    eqInButton.setBounds (layout::eqInButton.toRectangle());
    midSideLegend.setBounds (layout::midSideLegend.toRectangle());
    midSideSwitch.setBounds (layout::midSideSwitch.toRectangle());
    hiFreqKnob.setBounds (layout::hiFreqKnob.toRectangle());
    padKnob.setBounds (layout::padKnob.toRectangle());
    analogButton.setBounds (layout::analogButton.toRectangle());
}

//==============================================================================
void CUVOUI::refresh()
{
    // One copy of the live record (relaxed atomic loads); nothing is written
    // back: every control is set without notification.
    const CuvoSettings settings = processor.getSettings();

    // A one-channel module has only the stereo set (its selector may still
    // read mid/side until its next prepare).
    const bool twoChannel = processor.getTotalNumInputChannels() == 2;
    // The clamp keeps the bandSets index in 0..2; for example, an activeChannel of 5 reads as 2,
    // the side set.
    const int set = twoChannel ? juce::jlimit (0, 2, settings.activeChannel.get()) : stereoSet;
    const auto& bands = settings.bandSets[(size_t) set];

    hiAttenKnob.setValue (bands.HiAtten, juce::dontSendNotification);
    hiBoostKnob.setValue (trivanta::taper::toKnob (bands.HiBoost), juce::dontSendNotification);
    bandwidthKnob.setValue (bands.HiQ, juce::dontSendNotification);
    loBoostKnob.setValue (trivanta::taper::toKnob (bands.LoBoost), juce::dontSendNotification);
    loAttenKnob.setValue (trivanta::taper::toKnob (bands.LoAtten), juce::dontSendNotification);
    showStep (hiAttenFreqSwitch, bands.HiAttenFreq);
    showStep (loFreqSwitch, bands.LoFreq);
    // HiFreq steps 0..6 become knob positions in sixths, so step 6 gives 1.0.
    hiFreqKnob.setValue (bands.HiFreq / 6.0, juce::dontSendNotification);
    // Pad is a linear gain. A gain of 0.1 is -20 dB and gives knob 0.0; a gain of 1 is 0 dB and
    // gives knob 1.0.
    padKnob.setValue (1.0 + juce::Decibels::gainToDecibels (bands.Pad.get()) / 20.0, juce::dontSendNotification);

    const bool on = settings.on;
    eqInButton.setToggleState (on, juce::dontSendNotification);
    analogButton.setToggleState (settings.analog, juce::dontSendNotification);
    // The lamp is fully shown when the module is on and hidden when it is off.
    powerLamp.setAlpha (on ? 1.0f : 0.0f);

    // With one channel, both the legend and the selector disappear, since only the stereo set
    // exists.
    midSideLegend.setAlpha (twoChannel ? 1.0f : 0.0f);
    midSideSwitch.setVisible (twoChannel);

    // parameterOf reads this value to address the set being edited.
    currentSet = set;
    midSideSwitch.setValue (set * 0.5, juce::dontSendNotification);

    // The band controls' titles name the set they edit.
    static const char* const setSuffixes[] { "", ", mid channel", ", side channel" };
    // For example, in set 1 the high boost knob is titled "EQ high boost, mid channel".
    for (const auto& control : bandControls)
        retitle (control.slider, juce::String (control.title) + setSuffixes[set]);
}

//==============================================================================
const CUVOUI::BandControl* CUVOUI::bandControlFor (const juce::Slider* slider) const
{
    // Matches by address, so only the panel's own controls are found.
    for (const auto& control : bandControls)
        if (&control.slider == slider)
            return &control;

    return nullptr;
}

int CUVOUI::parameterOf (const juce::Slider* slider)
{
    // The set selector is module-level, so its parameter does not depend on currentSet.
    if (slider == &midSideSwitch)
        return Param::activeChannelParam;

    if (const auto* control = bandControlFor (slider))
        return currentSet * Param::parametersPerSet + control->offset;

    // Callers treat -1 as "no parameter" and write nothing.
    return -1;
}

int CUVOUI::parameterOf (const juce::Button* button)
{
    if (button == &eqInButton)
        return Param::onParam;
    if (button == &analogButton)
        return Param::analogParam;
    return -1;
}

void CUVOUI::sliderValueChanged (juce::Slider* slider)
{
    const int index = parameterOf (slider);
    if (index < 0)
        return;

    const auto* control = bandControlFor (slider);
    const double value = slider->getValue();
    // Tapered knobs convert back through toParameter, the inverse direction of refresh's toKnob.
    // Other sliders write their raw slider value.
    edits.set (index, (float) (control != nullptr && control->tapered ? trivanta::taper::toParameter (value) : value));
    // Any slider move counts as an edit, including a move of the set selector.
    switchOnIfOff();

    // A new band set: show it at once rather than at the next tick.
    if (slider == &midSideSwitch)
        refresh();
}

void CUVOUI::switchOnIfOff()
{
    // Reads the live on flag at each edit and writes onParam only while the module is off.
    if (! processor.getSettings().on.get())
        edits.set (Param::onParam, 1.0f);
}

void CUVOUI::buttonClicked (juce::Button* button)
{
    // The lamps follow the module at the next refresh.
    const int index = parameterOf (static_cast<const juce::Button*> (button));
    // The cast above picks the Button overload of parameterOf. The toggle flips the parameter, and
    // the button shows the result only at the next refresh.
    if (index >= 0)
        edits.toggle (index);
}

} // namespace VantorCUVO
