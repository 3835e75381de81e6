#include "VantorWidgets.h"

namespace trivanta
{

namespace
{
    /** Draws a picture scaled from its full size onto the whole component. */
    void drawScaled (juce::Graphics& g, const juce::Image& image, int width, int height)
    {
        g.drawImage (image, 0, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    }

    /** A three-position switch as assistive technology sees it: radio-like,
        its value the slider's text (the host text), set as one edit. */
    class SwitchAccessibility : public juce::AccessibilityHandler
    {
    public:
        explicit SwitchAccessibility (VantorSlider& s)
            : juce::AccessibilityHandler (s, juce::AccessibilityRole::radioButton, {},
                                          Interfaces { std::make_unique<Value> (s) })
        {
        }

    private:
        struct Value : juce::AccessibilityValueInterface
        {
            explicit Value (VantorSlider& s) : slider (s) {}

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return slider.getValue(); }
            void setValue (double position) override { slider.moveAsOneEdit (position); }
            juce::String getCurrentValueAsString() const override { return slider.getTextFromValue (slider.getValue()); }
            void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }
            AccessibleValueRange getRange() const override
            {
                return { { slider.getMinimum(), slider.getMaximum() }, slider.getInterval() };
            }

            VantorSlider& slider;
        };
    };

    /** A lamp or step button: a toggle (checked when lit) or a plain button,
        its value the host text, pressed as a click is. */
    class ButtonAccessibility : public juce::AccessibilityHandler
    {
    public:
        explicit ButtonAccessibility (PictureButton& b)
            : juce::AccessibilityHandler (b, b.isToggle ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
                                          actionsFor (b), Interfaces { std::make_unique<Value> (b) }),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            if (button.isToggle)
                state = button.getToggleState() ? state.withCheckable().withChecked() : state.withCheckable();
            return state;
        }

    private:
        static juce::AccessibilityActions actionsFor (PictureButton& b)
        {
            auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });
            if (b.isToggle)
                actions.addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });
            return actions;
        }

        struct Value : juce::AccessibilityTextValueInterface
        {
            explicit Value (PictureButton& b) : button (b) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override
            {
                return button.valueText != nullptr ? button.valueText() : (button.getToggleState() ? "On" : "Off");
            }
            void setValueAsString (const juce::String&) override {}

            PictureButton& button;
        };

        PictureButton& button;
    };
} // namespace

//==============================================================================
double VantorSlider::constrained (double position) const
{
    const auto range = getRange();
    const double interval = getInterval();
    double value = range.clipValue (position);

    if (interval > 0.0)
        value = range.clipValue (range.getStart() + interval * std::round ((value - range.getStart()) / interval));

    return value;
}

void VantorSlider::moveAsOneEdit (double position)
{
    const double target = constrained (position);
    if (target == getValue())
        return;

    const ScopedDragNotification edit (*this);
    setValue (target, juce::sendNotificationSync);
}

double VantorSlider::stepFor (double fractionOfTravel, bool fine) const
{
    const double interval = getInterval();
    if (interval > 0.0)
        return interval;

    return fractionOfTravel * (fine ? fineFactor : 1.0) * getRange().getLength();
}

double VantorSlider::nextPosition() const
{
    const double next = getValue() + stepFor (0.0, false);
    return next > getMaximum() + 1.0e-9 ? getMinimum() : next;
}

void VantorSlider::mouseDown (const juce::MouseEvent& e)
{
    pressIsOurs = false;

    if (! isEnabled() || e.mods.isPopupMenu())
        return;

    if (e.mods.isCommandDown())
    {
        moveAsOneEdit (resetPosition);
        return;
    }

    pressIsOurs = true;
    fineDrag = e.mods.isShiftDown();
    dragAnchor = lastDragPosition = e.position;
    anchorProportion = valueToProportionOfLength (getValue());
    juce::Slider::mouseDown (e);
}

void VantorSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressIsOurs)
        return;

    if (! isRotary())
    {
        juce::Slider::mouseDrag (e);
        return;
    }

    // Pressing or releasing Shift mid-drag carries on from where the knob was
    // left by the last move.
    if (e.mods.isShiftDown() != fineDrag)
    {
        fineDrag = e.mods.isShiftDown();
        dragAnchor = lastDragPosition;
        anchorProportion = valueToProportionOfLength (getValue());
    }
    lastDragPosition = e.position;

    const double travel = (dragAnchor.y - e.position.y) / (double) getMouseDragSensitivity();
    const double proportion = anchorProportion + travel * (fineDrag ? fineFactor : 1.0);
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
}

void VantorSlider::mouseUp (const juce::MouseEvent& e)
{
    if (pressIsOurs)
        juce::Slider::mouseUp (e);

    pressIsOurs = false;
}

void VantorSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && ! e.mods.isCommandDown())
        juce::Slider::mouseDoubleClick (e);
}

void VantorSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || e.mods.isAnyMouseButtonDown())
        return;

    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;

    // A notch of a wheel is one step; a trackpad's smooth scroll adds up to notches.
    int notches = 0;
    if (wheel.isSmooth)
    {
        smoothScroll += delta;
        notches = (int) (smoothScroll / smoothNotch);
        smoothScroll -= (float) notches * smoothNotch;
    }
    else if (delta != 0.0f)
    {
        notches = delta > 0.0f ? 1 : -1;
    }

    if (notches != 0)
        moveAsOneEdit (getValue() + notches * stepFor (wheelStep, e.mods.isShiftDown()));
}

//==============================================================================
VantorKnob::VantorKnob()
    : body (artwork::get (artwork::Picture::knobBody)),
      pointer (artwork::get (artwork::Picture::knobPointer)),
      cap (artwork::get (artwork::Picture::knobCap))
{
    setSliderStyle (RotaryVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 80, 20);
    setRange (0.0, 1.0, 0.0);
    setWantsKeyboardFocus (true);
}

void VantorKnob::setPointerSweep (float newStartAngle, float newEndAngle)
{
    startAngle = newStartAngle;
    endAngle = newEndAngle;

    // JUCE wants both rotary angles positive; a full turn changes nothing.
    const auto turn = juce::MathConstants<float>::twoPi;
    setRotaryParameters (startAngle + turn, endAngle + turn, true);
    repaint();
}

void VantorKnob::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (juce::Colours::black);
    drawScaled (g, body, w, h);

    const auto range = getRange();
    const auto proportion = range.getLength() > 0.0 ? (getValue() - range.getStart()) / range.getLength() : 0.0;
    const auto angle = startAngle + (endAngle - startAngle) * (float) proportion;

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (angle, (float) w * 0.5f, (float) h * 0.5f));
        drawScaled (g, pointer, w, h);
    }

    g.setColour (juce::Colours::black);
    drawScaled (g, cap, w, h);
}

//==============================================================================
VantorSwitch::VantorSwitch()
    : mount (artwork::get (artwork::Picture::switchMount)),
      leverDown (artwork::get (artwork::Picture::switchLeverDown)),
      leverCentre (artwork::get (artwork::Picture::switchLeverCentre)),
      leverUp (artwork::get (artwork::Picture::switchLeverUp))
{
    setSliderStyle (LinearVertical);
    setTextBoxStyle (NoTextBox, false, 80, 20);
    setRange (0.0, 1.0, 0.5);
    setWantsKeyboardFocus (true);
}

std::unique_ptr<juce::AccessibilityHandler> VantorSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibility> (*this);
}

void VantorSwitch::paint (juce::Graphics& g)
{
    const double value = getValue();
    const auto& lever = value < 1.0 / 3.0 ? leverDown : (value > 2.0 / 3.0 ? leverUp : leverCentre);

    g.setColour (juce::Colours::black);
    drawScaled (g, mount, getWidth(), getHeight());
    drawScaled (g, lever, getWidth(), getHeight());
}

//==============================================================================
PictureButton::PictureButton (artwork::Picture off, artwork::Picture on)
    : RemembersFocus<juce::Button> (juce::String()),
      offImage (artwork::get (off)),
      onImage (artwork::get (on))
{
    setWantsKeyboardFocus (true);
}

void PictureButton::mouseDown (const juce::MouseEvent& e)
{
    pressIsPopup = e.mods.isPopupMenu();
    if (! pressIsPopup)
        juce::Button::mouseDown (e);
}

void PictureButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressIsPopup)
        juce::Button::mouseUp (e);
}

void PictureButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressIsPopup)
        juce::Button::mouseDrag (e);
}

std::unique_ptr<juce::AccessibilityHandler> PictureButton::createAccessibilityHandler()
{
    return std::make_unique<ButtonAccessibility> (*this);
}

void PictureButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (juce::Colours::black);
    g.drawImageWithin (getToggleState() ? onImage : offImage, 0, 0, getWidth(), getHeight(),
                       juce::RectanglePlacement::centred);
}

//==============================================================================
void setUpIndicator (juce::ImageButton& button, artwork::Picture picture)
{
    const auto image = artwork::get (picture);
    const auto none = juce::Colours::transparentBlack;
    button.setImages (false, true, true, image, 1.0f, none, {}, 1.0f, none, {}, 1.0f, none);
    button.setWantsKeyboardFocus (false);
    button.setAccessible (false);
}

} // namespace trivanta
