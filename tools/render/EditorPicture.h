#pragma once

#include "shell/ChannelStripAudioProcessor.h"

namespace trivanta::render
{

/** The plug-in window as a user would see it for the strip's current
    settings, order and meters, at a scale of the window's own size. Opens the
    editor off screen (it needs an X display, e.g. xvfb-run) and never starts
    its version check. */
juce::Image editorPicture (ChannelStripAudioProcessor& strip, float scale);

} // namespace trivanta::render
