#pragma once

#include "Artwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace trivanta
{

/** Rotary knob drawn from three pictures: a body, a pointer turned linearly
    with the value between startAngle and endAngle (radians, clockwise from
    12 o'clock, whatever the slider's skew), and a cap. Behaviour is JUCE's
    own RotaryVerticalDrag slider, range 0..1 without steps. */
class VantorKnob : public juce::Slider
{
public:
    VantorKnob();

    /** The pointer's sweep; also given to the slider's rotary parameters. */
    void setPointerSweep (float newStartAngle, float newEndAngle);

    float getStartAngle() const noexcept { return startAngle; }
    float getEndAngle() const noexcept { return endAngle; }

    void paint (juce::Graphics& g) override;

    static constexpr float defaultSweep = 2.5918141f; // 148.5 degrees each way

private:
    juce::Image body, pointer, cap;
    float startAngle = -defaultSweep;
    float endAngle = defaultSweep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorKnob)
};

/** Three-position toggle switch: value 0 (lever down), 0.5 (centre) or 1 (up).
    JUCE's LinearVertical slider, range 0..1 in steps of 0.5. */
class VantorSwitch : public juce::Slider
{
public:
    VantorSwitch();
    void paint (juce::Graphics& g) override;

private:
    juce::Image mount, leverDown, leverCentre, leverUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorSwitch)
};

/** A button that shows one of two pictures by its toggle state, centred and
    scaled with its proportions kept. It never toggles itself: the panel that
    owns it sets the state from the parameter it shows. Hover and press change
    nothing in the drawing. */
class PictureButton : public juce::Button
{
public:
    PictureButton (artwork::Picture off, artwork::Picture on);
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    const juce::Image offImage, onImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureButton)
};

struct VantorYellowButton : PictureButton { VantorYellowButton() : PictureButton (artwork::Picture::yellowLampOff, artwork::Picture::yellowLampOn) {} };
struct VantorRedButton : PictureButton { VantorRedButton() : PictureButton (artwork::Picture::redLampOff, artwork::Picture::redLampOn) {} };
struct VantorGreenButton : PictureButton { VantorGreenButton() : PictureButton (artwork::Picture::greenLampOff, artwork::Picture::greenLampOn) {} };
struct VantorBlueButton : PictureButton { VantorBlueButton() : PictureButton (artwork::Picture::blueLampOff, artwork::Picture::blueLampOn) {} };
struct LinkButton : PictureButton { LinkButton() : PictureButton (artwork::Picture::linkOff, artwork::Picture::linkOn) {} };

/** Sets up a JUCE ImageButton as a panel's LED or indicator: the picture as
    its only image, full opacity in every state, no overlay. It is switched
    off and on through its alpha (0 or 1); clicks on it do nothing. */
void setUpIndicator (juce::ImageButton& button, artwork::Picture picture);

} // namespace trivanta
