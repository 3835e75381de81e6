#pragma once

#include <juce_graphics/juce_graphics.h>

namespace trivanta::artwork
{

/** Every picture of the plug-in window. They are PNGs with alpha, drawn at
    twice their on-screen size, compiled in (resources/art) and decoded once
    through JUCE's ImageCache, so all widgets of a kind share one image. */
enum class Picture
{
    knobBody, knobPointer, knobCap,
    switchMount, switchLeverDown, switchLeverCentre, switchLeverUp,
    yellowLampOff, yellowLampOn, redLampOff, redLampOn,
    greenLampOff, greenLampOn, blueLampOff, blueLampOn,
    linkOff, linkOn,
    greenLed, yellowLed, redLed,
    preampLeft, preampRight, compressorLeft, compressorRight, eqLeft, eqRight,
    midSideLegend, rackFrame, arrowLeft, arrowRight,
    count
};

/** The decoded picture (shared; JUCE images are reference-counted). */
juce::Image get (Picture picture);

/** The compiled-in file name, such as "knob_body.png". */
const char* fileName (Picture picture);

} // namespace trivanta::artwork
