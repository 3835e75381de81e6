#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How parameter values read in a host: the units' formats and their parsing,
    shared by the three modules and the strip. Each module converts a host
    value to its setting with its own conversion and formats the setting here. */
namespace trivanta::text
{

/** "On" or "Off". */
juce::String onOff (bool on);

/** "On"/"Off" (also "1"/"0", "true"/"false", "yes"/"no"), in any case. */
std::optional<bool> parseOnOff (const juce::String& text);

/** A level with sign and one decimal: "+6.0 dB", "0.0 dB", "-20.0 dB";
    -100 dB and below read "-inf dB". */
juce::String decibels (double dB);

/** A frequency: "30 Hz", "100 Hz" below 1 kHz, "3 kHz", "4.5 kHz" above. */
juce::String hertz (double frequency);

/** A time: "0.10 ms", "4.9 ms", "56 ms" below a second, "1.01 s" above. */
juce::String seconds (double time);

/** A 0..1 control on its panel scale of 0 to 10: "2.5". */
juce::String panelScale (double amount);

/** A 0..1 control as a percentage: "57%". */
juce::String percent (double amount);

/** The number a text starts with, "k" (kilo) applied: "-6 dB" gives -6,
    "4.1 kHz" and "4.1k" 4100, "-inf" minus infinity. Nothing when the text
    holds no number. */
std::optional<double> parseNumber (const juce::String& text);

/** A time in seconds from "250 ms", "250" (milliseconds) or "1.2 s". */
std::optional<double> parseSeconds (const juce::String& text);

/** The position among names a text stands for: the same name ignoring case
    and spaces, or the name with the same number ("100" for "100 Hz", "10k"
    for "10 kHz", "12" for "12:1"). -1 when none matches. */
int findName (const juce::String& text, const juce::StringArray& names);

} // namespace trivanta::text
