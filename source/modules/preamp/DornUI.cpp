#include "DornUI.h"

#include "DornLayout.h"

#include "editor/KnobTaper.h"

namespace VantorDorn
{

using P = Dorn500AudioProcessor;
using trivanta::artwork::Picture;

namespace
{
    /** Frequency switch position of a step 0..2; other steps leave it alone. */
    void showStep (juce::Slider& control, int step)
    {
        if (step >= 0 && step <= 2)
            control.setValue (0.5 * step, juce::dontSendNotification);
    }

    void showLit (juce::Component& led, bool lit)
    {
        led.setAlpha (lit ? 1.0f : 0.0f);
    }

    /** Meter thresholds, bottom to top, in dB of level above -22 dBFS. */
    constexpr float meterThresholds[] { -12.0f, 0.0f, 3.0f, 6.0f, 16.0f };
    constexpr float meterOffset = 22.0f;
} // namespace

//==============================================================================
DornUI::DornUI (Dorn500AudioProcessor& p)
    : ModulePanel (p, Picture::preampLeft, Picture::preampRight, true),
      processor (p)
{
    addKnob (gainKnob, "gainKnob", 0.5);
    addKnob (outputKnob, "outputKnob", 0.5);
    addKnob (hiBoostKnob, "hiBoostKnob", 0.0);
    addKnob (lowBoostKnob, "lowBoostKnob", 0.0);
    addKnob (lpKnob, "lpKnob", 1.0);
    addKnob (hpKnob, "hpKnob", 0.0);

    addSwitch (hiFreqSwitch, "hiFreqSwitch");
    addSwitch (lowFreqSwitch, "lowFreqSwitch");

    addButton (eqButton, "eqButton");
    addButton (polButton, "polButton");
    addButton (analogButton, "analogButton");
    addButton (lpSlopeButton, "lpSlopeButton");
    addButton (lpOnButton, "lpOnButton");
    addButton (hpSlopeButton, "hpSlopeButton");
    addButton (hpOnButton, "hpOnButton");
    addButton (linkButton, "linkButton");

    addReadout (lpReadout, "lpReadout");
    addReadout (hpReadout, "hpReadout");

    addLed (powerLed, "powerLed", Picture::greenLed);

    const Picture meterColours[] { Picture::greenLed, Picture::greenLed, Picture::yellowLed,
                                   Picture::yellowLed, Picture::redLed };
    for (size_t i = 0; i < meterLeds.size(); ++i)
    {
        addLed (meterLeds[i], "meterLed" + juce::String ((int) i), meterColours[i]);
        addLed (lpSlopeLeds[i], "lpSlopeLed" + juce::String ((int) i), Picture::greenLed);
        addLed (hpSlopeLeds[i], "hpSlopeLed" + juce::String ((int) i), Picture::greenLed);
    }

    // Keyboard order: the left half top to bottom, then the right half.
    addControl (gainKnob, "Preamp input gain");
    addControl (outputKnob, "Preamp output level");
    addControl (linkButton, "Preamp gain link");
    addControl (hiBoostKnob, "Preamp high boost", true);
    addControl (hiFreqSwitch, "Preamp high boost frequency");
    addControl (lowBoostKnob, "Preamp low boost", true);
    addControl (lowFreqSwitch, "Preamp low boost frequency");
    addControl (eqButton, "Preamp EQ");
    addControl (polButton, "Preamp polarity");
    addControl (analogButton, "Preamp analog");
    addControl (lpKnob, "Preamp low-pass frequency");
    addControl (lpSlopeButton, "Preamp low-pass slope");
    addControl (lpOnButton, "Preamp low-pass");
    addControl (hpKnob, "Preamp high-pass frequency");
    addControl (hpSlopeButton, "Preamp high-pass slope");
    addControl (hpOnButton, "Preamp high-pass");
    lpSlopeButton.isToggle = false;
    hpSlopeButton.isToggle = false;

    // The level the meter shows, in dB of full scale.
    const auto top = layout::meterLedY[meterLeds.size() - 1];
    addMeterReading ("Preamp level", { layout::meterLedX, top, layout::ledSize, layout::meterLedY[0] + layout::ledSize - top },
                     [this] { return juce::Decibels::gainToDecibels (shownLevel(), -100.0f); }, { -100.0, 24.0 });

    setSize (layout::panelWidth, layout::panelHeight);
}

DornUI::~DornUI() = default;

void DornUI::addKnob (trivanta::VantorKnob& knob, const char* id, double doubleClickValue)
{
    knob.setComponentID (id);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    knob.addListener (this);
    addAndMakeVisible (knob);
}

void DornUI::addSwitch (trivanta::VantorSwitch& control, const char* id)
{
    control.setComponentID (id);
    control.addListener (this);
    addAndMakeVisible (control);
}

void DornUI::addButton (juce::Button& button, const char* id)
{
    button.setComponentID (id);
    button.addListener (this);
    addAndMakeVisible (button);
}

void DornUI::addLed (juce::ImageButton& led, const juce::String& id, Picture picture)
{
    trivanta::setUpIndicator (led, picture);
    led.setComponentID (id);
    led.addListener (this);
    addAndMakeVisible (led);
}

void DornUI::addReadout (juce::Label& readout, const char* id)
{
    readout.setComponentID (id);
    readout.setText (P::filterFrequencyText (0.0), juce::dontSendNotification);
    readout.setFont (juce::Font ("Roboto Condensed", 9.5f, juce::Font::plain));
    readout.setJustificationType (juce::Justification::centredRight);
    readout.setEditable (false, false, false);
    readout.setColour (juce::Label::textColourId, juce::Colours::white);
    readout.setBorderSize ({});
    readout.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (readout);
}

//==============================================================================
void DornUI::resized()
{
    gainKnob.setBounds (layout::gainKnob.toRectangle());
    outputKnob.setBounds (layout::outputKnob.toRectangle());
    hiBoostKnob.setBounds (layout::hiBoostKnob.toRectangle());
    lowBoostKnob.setBounds (layout::lowBoostKnob.toRectangle());
    lpKnob.setBounds (layout::lpKnob.toRectangle());
    hpKnob.setBounds (layout::hpKnob.toRectangle());

    hiFreqSwitch.setBounds (layout::hiFreqSwitch.toRectangle());
    lowFreqSwitch.setBounds (layout::lowFreqSwitch.toRectangle());

    eqButton.setBounds (layout::eqButton.toRectangle());
    polButton.setBounds (layout::polButton.toRectangle());
    analogButton.setBounds (layout::analogButton.toRectangle());
    lpSlopeButton.setBounds (layout::lpSlopeButton.toRectangle());
    lpOnButton.setBounds (layout::lpOnButton.toRectangle());
    hpSlopeButton.setBounds (layout::hpSlopeButton.toRectangle());
    hpOnButton.setBounds (layout::hpOnButton.toRectangle());
    linkButton.setBounds (layout::linkButton.toRectangle());

    lpReadout.setBounds (layout::lpReadout.toRectangle());
    hpReadout.setBounds (layout::hpReadout.toRectangle());

    powerLed.setBounds (layout::powerLed.toRectangle());

    for (size_t i = 0; i < meterLeds.size(); ++i)
    {
        meterLeds[i].setBounds (layout::meterLedX, layout::meterLedY[i], layout::ledSize, layout::ledSize);
        lpSlopeLeds[i].setBounds (layout::slopeLedX[i], layout::lpSlopeLedY, layout::ledSize, layout::ledSize);
        hpSlopeLeds[i].setBounds (layout::slopeLedX[i], layout::hpSlopeLedY, layout::ledSize, layout::ledSize);
    }
}

//==============================================================================
void DornUI::refresh()
{
    const DornSettings s = processor.getSettings();
    const auto quiet = juce::dontSendNotification;

    gainKnob.setValue (P::gainToHostValue (s.gain), quiet);
    outputKnob.setValue (P::gainToHostValue (s.output), quiet);

    link = s.link;
    linkButton.setToggleState (link, quiet);

    hiBoostKnob.setValue (trivanta::taper::toKnob (s.hiBoost), quiet);
    showStep (hiFreqSwitch, s.hiFreq);
    lowBoostKnob.setValue (trivanta::taper::toKnob (s.lowBoost), quiet);
    showStep (lowFreqSwitch, s.lowFreq);

    eqOn = s.eq;
    eqButton.setToggleState (eqOn, quiet);
    polButton.setToggleState (s.pol, quiet);
    analogButton.setToggleState (s.analog, quiet);

    lpKnob.setValue (s.lp, quiet);
    lpReadout.setText (P::filterFrequencyText (s.lp), quiet);
    hpKnob.setValue (s.hp, quiet);
    hpReadout.setText (P::filterFrequencyText (s.hp), quiet);

    for (int i = 0; i < (int) lpSlopeLeds.size(); ++i)
    {
        showLit (lpSlopeLeds[(size_t) i], s.lpSlope == i);
        showLit (hpSlopeLeds[(size_t) i], s.hpSlope == i);
    }

    lpOn = s.lpOn;
    lpOnButton.setToggleState (lpOn, quiet);
    hpOn = s.hpOn;
    hpOnButton.setToggleState (hpOn, quiet);
}

float DornUI::shownLevel() const noexcept
{
    return processor.getLevel() * (float) meterPresence();
}

void DornUI::updateMeter()
{
    const float decibels = juce::Decibels::gainToDecibels (shownLevel(), -100.0f) + meterOffset;

    for (size_t i = 0; i < meterLeds.size(); ++i)
        showLit (meterLeds[i], decibels >= meterThresholds[i]);
}

//==============================================================================
int DornUI::parameterOf (const juce::Slider* slider)
{
    if (slider == &gainKnob)      return P::gainIndex;
    if (slider == &outputKnob)    return P::outputIndex;
    if (slider == &hiBoostKnob)   return P::hiBoostIndex;
    if (slider == &lowBoostKnob)  return P::lowBoostIndex;
    if (slider == &lpKnob)        return P::lpIndex;
    if (slider == &hpKnob)        return P::hpIndex;
    if (slider == &hiFreqSwitch)  return P::hiFreqIndex;
    if (slider == &lowFreqSwitch) return P::lowFreqIndex;
    return -1;
}

int DornUI::parameterOf (const juce::Button* button)
{
    if (button == &eqButton)      return P::eqIndex;
    if (button == &polButton)     return P::polIndex;
    if (button == &analogButton)  return P::analogIndex;
    if (button == &lpSlopeButton) return P::lpSlopeIndex;
    if (button == &lpOnButton)    return P::lpOnIndex;
    if (button == &hpSlopeButton) return P::hpSlopeIndex;
    if (button == &hpOnButton)    return P::hpOnIndex;
    if (button == &linkButton)    return P::linkIndex;
    return -1;
}

void DornUI::writeButtonValue (juce::Button& button, float value)
{
    // A slope is written as it is, switching its filter on as its button does.
    if (&button == &lpSlopeButton || &button == &hpSlopeButton)
    {
        const bool low = &button == &lpSlopeButton;
        edits.set (low ? P::lpSlopeIndex : P::hpSlopeIndex, value);
        switchOnOnce (low ? P::lpOnIndex : P::hpOnIndex, low ? lpOn : hpOn);
        return;
    }

    ModulePanel::writeButtonValue (button, value);
}

void DornUI::sliderValueChanged (juce::Slider* slider)
{
    const double k = slider->getValue();

    if (slider == &gainKnob || slider == &outputKnob)
    {
        // Linked, input and output mirror each other around 0 dB.
        const bool isGain = slider == &gainKnob;
        edits.set (isGain ? P::gainIndex : P::outputIndex, (float) k);
        if (link)
            edits.set (isGain ? P::outputIndex : P::gainIndex, (float) (1.0 - k));
    }
    else if (slider == &hiBoostKnob || slider == &lowBoostKnob)
    {
        edits.set (parameterOf (slider), (float) trivanta::taper::toParameter (k));
        switchOnOnce (P::eqIndex, eqOn);
    }
    else if (slider == &hiFreqSwitch || slider == &lowFreqSwitch)
    {
        edits.set (parameterOf (slider), (float) k);
        switchOnOnce (P::eqIndex, eqOn);
    }
    else if (slider == &lpKnob || slider == &hpKnob)
    {
        const bool low = slider == &lpKnob;
        edits.set (low ? P::lpIndex : P::hpIndex, (float) k);

        switchOnOnce (low ? P::lpOnIndex : P::hpOnIndex, low ? lpOn : hpOn);
    }
}

void DornUI::switchOnOnce (int index, bool& shownOn)
{
    // Once per edit: the cached state stays on until the next refresh confirms it.
    if (! shownOn)
    {
        edits.set (index, 1.0f);
        shownOn = true;
    }
}

void DornUI::stepSlope (int slopeIndex, int onIndex, bool& filterOn)
{
    const float next = edits.get (slopeIndex) + 0.25f;
    edits.set (slopeIndex, next > 1.0f ? 0.0f : next);
    switchOnOnce (onIndex, filterOn);
}

void DornUI::buttonClicked (juce::Button* button)
{
    if (button == &lpSlopeButton)       stepSlope (P::lpSlopeIndex, P::lpOnIndex, lpOn);
    else if (button == &hpSlopeButton)  stepSlope (P::hpSlopeIndex, P::hpOnIndex, hpOn);
    else if (const int index = parameterOf (static_cast<const juce::Button*> (button)); index >= 0)
        edits.toggle (index);
    // The LEDs only show; a click on them does nothing.
}

} // namespace VantorDorn
