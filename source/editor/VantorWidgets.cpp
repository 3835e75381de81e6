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
} // namespace

//==============================================================================
VantorKnob::VantorKnob()
    : body (artwork::get (artwork::Picture::knobBody)),
      pointer (artwork::get (artwork::Picture::knobPointer)),
      cap (artwork::get (artwork::Picture::knobCap))
{
    setSliderStyle (RotaryVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 80, 20);
    setRange (0.0, 1.0, 0.0);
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
    : juce::Button ({}),
      offImage (artwork::get (off)),
      onImage (artwork::get (on))
{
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
}

} // namespace trivanta
