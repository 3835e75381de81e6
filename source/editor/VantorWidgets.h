#pragma once

#include "Artwork.h"
#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trivanta
{

/** What the knobs and switches add to JUCE's slider, the same for every
    panel: a reset position (Ctrl-click, or Cmd-click on a Mac keyboard), a
    fine drag with Shift, the mouse wheel in even steps, and moves made as one
    edit (drag start and end around them, so the panel brackets them as one
    gesture). A right-click does nothing here: the panel opens its menu. Keys
    are left to the panel, which passes on those it does not use. */
class VantorSlider : public RemembersFocus<juce::Slider>
{
public:
    /** Where a reset takes the control (its parameter's default). */
    void setResetPosition (double position) noexcept { resetPosition = position; }
    double getResetPosition() const noexcept { return resetPosition; }

    /** Moves to a position (limited and snapped as the slider does) as one
        edit; nothing happens when that is where it already stands. */
    void moveAsOneEdit (double position);

    /** The move for a fraction of the travel (a tenth of it when fine); a
        stepped control moves by at least one step. */
    double stepFor (double fractionOfTravel, bool fine) const;

    /** The next position of a stepped control, from the top back to the bottom. */
    double nextPosition() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }

    /** A wheel notch moves a continuous control by this part of its travel. */
    static constexpr double wheelStep = 0.02;

    /** Shift makes drags, wheel notches and key steps this much smaller. */
    static constexpr double fineFactor = 0.1;

    /** How far a smooth (trackpad) scroll goes for one notch. */
    static constexpr float smoothNotch = 0.2f;

protected:
    VantorSlider() = default;

private:
    double constrained (double position) const;

    double resetPosition = 0.0;
    bool pressIsOurs = false, fineDrag = false;
    juce::Point<float> dragAnchor, lastDragPosition;
    double anchorProportion = 0.0;
    float smoothScroll = 0.0f;
};

/** Rotary knob drawn from three pictures: a body, a pointer turned linearly
    with the value between startAngle and endAngle (radians, clockwise from
    12 o'clock, whatever the slider's skew), and a cap. A vertical drag turns
    it, range 0..1 without steps, 250 pixels for the whole travel (2500 with
    Shift held). */
class VantorKnob : public VantorSlider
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
    JUCE's LinearVertical slider, range 0..1 in steps of 0.5; to assistive
    technology a radio-like control with three positions. */
class VantorSwitch : public VantorSlider
{
public:
    VantorSwitch();
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Image mount, leverDown, leverCentre, leverUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorSwitch)
};

/** A button that shows one of two pictures by its toggle state, centred and
    scaled with its proportions kept. It never toggles itself: the panel that
    owns it sets the state from the parameter it shows. Hover and press change
    nothing in the drawing. */
class PictureButton : public RemembersFocus<juce::Button>
{
public:
    PictureButton (artwork::Picture off, artwork::Picture on);
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    // A right-click never clicks (the panel opens its menu); keys are left to
    // the panel, which clicks on Enter or Space.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }

    /** What assistive technology reads as the button's value (the host text
        of its parameter); "On"/"Off" by the toggle state when not set. */
    std::function<juce::String()> valueText;

    /** True for a button that switches something on and off (read as a
        toggle), false for one that steps through values (read as a button). */
    bool isToggle = true;

    const juce::Image offImage, onImage;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool pressIsPopup = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureButton)
};

struct VantorYellowButton : PictureButton { VantorYellowButton() : PictureButton (artwork::Picture::yellowLampOff, artwork::Picture::yellowLampOn) {} };
struct VantorRedButton : PictureButton { VantorRedButton() : PictureButton (artwork::Picture::redLampOff, artwork::Picture::redLampOn) {} };
struct VantorGreenButton : PictureButton { VantorGreenButton() : PictureButton (artwork::Picture::greenLampOff, artwork::Picture::greenLampOn) {} };
struct VantorBlueButton : PictureButton { VantorBlueButton() : PictureButton (artwork::Picture::blueLampOff, artwork::Picture::blueLampOn) {} };
struct LinkButton : PictureButton { LinkButton() : PictureButton (artwork::Picture::linkOff, artwork::Picture::linkOn) {} };

/** Sets up a JUCE ImageButton as a panel's LED or indicator: the picture as
    its only image, full opacity in every state, no overlay. It is switched
    off and on through its alpha (0 or 1); clicks on it do nothing, and it
    takes no keyboard focus and is no control to assistive technology (the
    panel reports its meter as a whole). */
void setUpIndicator (juce::ImageButton& button, artwork::Picture picture);

} // namespace trivanta
