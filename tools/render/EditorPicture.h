#pragma once

#include "shell/ChannelStripAudioProcessor.h"

namespace trivanta::render
{

/** The plug-in window as a user would see it for the strip's current
    settings, order and meters, at a scale of the window's own size. Draws the
    editor off screen (no display needed) and never starts its version check. */
juce::Image editorPicture (ChannelStripAudioProcessor& strip, float scale);

} // namespace trivanta::render
