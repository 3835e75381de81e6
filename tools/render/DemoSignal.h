#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace trivanta::render
{

/** Length of the generated demo, in seconds. */
constexpr double demoSeconds = 6.0;

/** A stereo demo made here, the same every time: two bars of kick, snare and
    hi-hat bursts at 120 bpm over a quiet logarithmic tone sweep from 40 Hz to
    12 kHz, peaking at -6 dBFS. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);

} // namespace trivanta::render
