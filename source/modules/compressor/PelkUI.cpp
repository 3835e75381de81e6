#include "PelkUI.h"

#include "PelkLayout.h"

#include "editor/KnobTaper.h"

#include <algorithm>

namespace VantorPelk
{

using P = PelkAudioProcessor;

namespace
{
    /** A three-position switch shows steps 0, 1, 2 as 0, 0.5, 1; a step the
        module does not know leaves the lever where it is. */
    void showStep (juce::Slider& lever, int step)
    {
        if (step >= 0 && step <= 2)
            lever.setValue (step * 0.5, juce::dontSendNotification);
    }

    bool isLevelParameter (int index)
    {
        return index == P::inputParam || index == P::outputParam;
    }
} // namespace

//==============================================================================
PelkUI::PelkUI (PelkAudioProcessor& p)
    : ModulePanel (p, trivanta::artwork::Picture::compressorLeft, trivanta::artwork::Picture::compressorRight, true),
      processor (p)
{
    const std::pair<juce::Component*, const char*> named[] {
        { &inputKnob, "inputKnob" }, { &outputKnob, "outputKnob" }, { &mixKnob, "mixKnob" },
        { &attackSwitch, "attackSwitch" }, { &releaseSwitch, "releaseSwitch" },
        { &ratioSwitch, "ratioSwitch" }, { &hpfSwitch, "hpfSwitch" },
        { &contAttackKnob, "contAttackKnob" }, { &contReleaseKnob, "contReleaseKnob" },
        { &stereoLinkKnob, "stereoLinkKnob" },
        { &compressorInButton, "compressorInButton" }, { &contOnButton, "contOnButton" },
        { &linkOnButton, "linkOnButton" }, { &analogButton, "analogButton" },
        { &powerLed, "powerLed" }
    };
    for (const auto& [component, id] : named)
    {
        component->setComponentID (id);
        addAndMakeVisible (component);
    }

    inputKnob.setDoubleClickReturnValue (true, 0.3);
    outputKnob.setDoubleClickReturnValue (true, 0.3);
    mixKnob.setDoubleClickReturnValue (true, 1.0);
    contAttackKnob.setDoubleClickReturnValue (true, 0.5);
    contReleaseKnob.setDoubleClickReturnValue (true, 0.5);
    stereoLinkKnob.setDoubleClickReturnValue (true, 0.5);

    for (auto* slider : sliders())
        slider->addListener (this);
    for (auto* button : buttons())
        button->addListener (this);

    // Keyboard order: the left half top to bottom, then the right half.
    addControl (inputKnob, "Compressor input", true);
    addControl (outputKnob, "Compressor output", true);
    addControl (attackSwitch, "Compressor attack");
    addControl (releaseSwitch, "Compressor release");
    addControl (mixKnob, "Compressor mix");
    addControl (compressorInButton, "Compressor bypass");
    addControl (ratioSwitch, "Compressor ratio");
    addControl (hpfSwitch, "Compressor side-chain high-pass");
    addControl (contAttackKnob, "Compressor continuous attack");
    addControl (contReleaseKnob, "Compressor continuous release");
    addControl (contOnButton, "Compressor continuous timing");
    addControl (stereoLinkKnob, "Compressor stereo link");
    addControl (linkOnButton, "Compressor stereo link on");
    addControl (analogButton, "Compressor analog");

    // The lamp is lit while the compressor is in; its parameter is the bypass.
    compressorInButton.isToggle = false;

    // The meter runs green for 1 to 14 dB and yellow beyond.
    for (int k = 1; k <= numMeterLeds; ++k)
    {
        auto& led = meterLeds[(size_t) (k - 1)];
        trivanta::setUpIndicator (led, k <= 14 ? trivanta::artwork::Picture::greenLed
                                               : trivanta::artwork::Picture::yellowLed);
        led.setComponentID ("meterLed" + juce::String (k));
        led.setAlpha (0.0f);
        addAndMakeVisible (led);
    }
    trivanta::setUpIndicator (powerLed, trivanta::artwork::Picture::greenLed);

    const auto meterArea = juce::Rectangle<int> (layout::meterLedX, layout::meterLedY[0], layout::meterLedSize,
                                                 layout::meterLedY[numMeterLeds - 1] + layout::meterLedSize - layout::meterLedY[0]);
    addMeterReading ("Compressor gain reduction", meterArea, [this] { return processor.getMeterDb() * meterPresence(); }, { -(double) numMeterLeds, 0.0 });

    setSize (300, 525);
}

PelkUI::~PelkUI()
{
    // A drag still open ends when its slider goes; it must not call back here.
    for (auto* slider : sliders())
        slider->removeListener (this);
    for (auto* button : buttons())
        button->removeListener (this);
}

std::array<juce::Slider*, 10> PelkUI::sliders()
{
    return { &inputKnob, &outputKnob, &attackSwitch, &releaseSwitch, &mixKnob,
             &ratioSwitch, &hpfSwitch, &contAttackKnob, &contReleaseKnob, &stereoLinkKnob };
}

std::array<juce::Button*, 4> PelkUI::buttons()
{
    return { &compressorInButton, &contOnButton, &linkOnButton, &analogButton };
}

int PelkUI::parameterOf (const juce::Slider* slider)
{
    // sliders() lists the sliders in parameter order, 0 to 9.
    const auto all = sliders();
    const auto found = std::find (all.begin(), all.end(), slider);
    return found != all.end() ? (int) (found - all.begin()) : -1;
}

int PelkUI::parameterOf (const juce::Button* button)
{
    // buttons() lists the lamps in parameter order from the bypass on.
    const auto all = buttons();
    const auto found = std::find (all.begin(), all.end(), button);
    return found != all.end() ? P::bypassParam + (int) (found - all.begin()) : -1;
}

//==============================================================================
void PelkUI::resized()
{
    inputKnob.setBounds (layout::inputKnob.toRectangle());
    outputKnob.setBounds (layout::outputKnob.toRectangle());
    mixKnob.setBounds (layout::mixKnob.toRectangle());
    attackSwitch.setBounds (layout::attackSwitch.toRectangle());
    releaseSwitch.setBounds (layout::releaseSwitch.toRectangle());
    ratioSwitch.setBounds (layout::ratioSwitch.toRectangle());
    hpfSwitch.setBounds (layout::hpfSwitch.toRectangle());
    contAttackKnob.setBounds (layout::contAttackKnob.toRectangle());
    contReleaseKnob.setBounds (layout::contReleaseKnob.toRectangle());
    stereoLinkKnob.setBounds (layout::stereoLinkKnob.toRectangle());
    compressorInButton.setBounds (layout::compressorInButton.toRectangle());
    contOnButton.setBounds (layout::contOnButton.toRectangle());
    linkOnButton.setBounds (layout::linkOnButton.toRectangle());
    analogButton.setBounds (layout::analogButton.toRectangle());
    powerLed.setBounds (layout::powerLed.toRectangle());

    for (size_t i = 0; i < meterLeds.size(); ++i)
        meterLeds[i].setBounds (layout::meterLedX, layout::meterLedY[i], layout::meterLedSize, layout::meterLedSize);
}

//==============================================================================
void PelkUI::refresh()
{
    const PelkSettings s = processor.getSettings();
    const auto quietly = juce::dontSendNotification;

    inputKnob.setValue (trivanta::taper::toKnob (s.input), quietly);
    outputKnob.setValue (trivanta::taper::toKnob (s.output), quietly);
    mixKnob.setValue (s.mix, quietly);
    contAttackKnob.setValue (s.contAttack, quietly);
    contReleaseKnob.setValue (s.contRelease, quietly);
    stereoLinkKnob.setValue (s.stereoLink, quietly);

    showStep (attackSwitch, s.attackStep);
    showStep (releaseSwitch, s.releaseStep);
    showStep (ratioSwitch, s.ratioStep);
    showStep (hpfSwitch, s.hpfStep);

    moduleActiveShown = ! s.bypass;
    continuousShown = s.contOn;
    linkShown = s.linkOn;
    compressorInButton.setToggleState (moduleActiveShown, quietly);
    contOnButton.setToggleState (continuousShown, quietly);
    linkOnButton.setToggleState (linkShown, quietly);
    analogButton.setToggleState (s.analogOn, quietly);
}

void PelkUI::updateMeter()
{
    showGainReduction (processor.getMeterDb() * meterPresence());
}

void PelkUI::showGainReduction (double meterDb)
{
    for (int k = 1; k <= numMeterLeds; ++k)
        meterLeds[(size_t) (k - 1)].setAlpha (meterDb <= -k ? 1.0f : 0.0f);
}

//==============================================================================
void PelkUI::sliderValueChanged (juce::Slider* slider)
{
    const int index = parameterOf (slider);
    const double value = slider->getValue();
    edits.set (index, (float) (isLevelParameter (index) ? trivanta::taper::toParameter (value) : value));

    // Touching any control switches a bypassed compressor back in; the
    // continuous timing and stereo link knobs switch their sections on.
    if (! moduleActiveShown)
        edits.set (P::bypassParam, 0.0f);

    if ((index == P::contAttackParam || index == P::contReleaseParam) && ! continuousShown)
        edits.set (P::contOnParam, 1.0f);

    if (index == P::stereoLinkParam && ! linkShown)
        edits.set (P::linkOnParam, 1.0f);
}

void PelkUI::buttonClicked (juce::Button* button)
{
    // The lamp follows at the next refresh, from what the module then holds.
    const int index = parameterOf (static_cast<const juce::Button*> (button));
    if (index >= 0)
        edits.toggle (index);
}

} // namespace VantorPelk
