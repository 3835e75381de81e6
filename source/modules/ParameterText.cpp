#include "ParameterText.h"

#include <cmath>
#include <limits>

namespace trivanta::text
{

namespace
{
    juce::String withoutSpaces (const juce::String& text)
    {
        return text.removeCharacters (" \t").toLowerCase();
    }
} // namespace

juce::String onOff (bool on)
{
    return on ? "On" : "Off";
}

std::optional<bool> parseOnOff (const juce::String& text)
{
    const auto word = withoutSpaces (text);

    if (word == "on" || word == "1" || word == "true" || word == "yes")
        return true;
    if (word == "off" || word == "0" || word == "false" || word == "no")
        return false;
    return {};
}

juce::String decibels (double dB)
{
    if (! (dB > -100.0))
        return "-inf dB";

    // Round first, so that a tiny negative value does not read "-0.0".
    const double rounded = std::round (dB * 10.0) / 10.0;
    return (rounded > 0.0 ? "+" : "") + juce::String (rounded == 0.0 ? 0.0 : rounded, 1) + " dB";
}

juce::String hertz (double frequency)
{
    if (frequency < 1000.0)
        return juce::String (juce::roundToInt (frequency)) + " Hz";

    const double kilohertz = frequency / 1000.0;

    if (std::abs (kilohertz - std::round (kilohertz)) < 1.0e-9)
        return juce::String (juce::roundToInt (kilohertz)) + " kHz";

    return juce::String (kilohertz, 1) + " kHz";
}

juce::String seconds (double time)
{
    // Formats are chosen by the value as rounded for display, so a text
    // read back gives the same text.
    if (time >= 0.9995)
        return juce::String (time, 2) + " s";

    const double ms = time * 1000.0;

    if (ms >= 9.95)
        return juce::String (juce::roundToInt (ms)) + " ms";

    return juce::String (ms, ms >= 0.995 ? 1 : 2) + " ms";
}

juce::String panelScale (double amount)
{
    return juce::String (amount * 10.0, 1);
}

juce::String percent (double amount)
{
    return juce::String (juce::roundToInt (amount * 100.0)) + "%";
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.startsWithIgnoreCase ("-inf"))
        return -std::numeric_limits<double>::infinity();

    const auto number = trimmed.initialSectionContainingOnly ("+-0123456789.eE");

    if (! number.containsAnyOf ("0123456789"))
        return {};

    const double value = number.getDoubleValue();
    const auto unit = trimmed.substring (number.length()).trimStart();
    return unit.startsWithIgnoreCase ("k") ? value * 1000.0 : value;
}

std::optional<double> parseSeconds (const juce::String& text)
{
    const auto value = parseNumber (text);

    if (! value)
        return {};

    const auto unit = withoutSpaces (text.trim().substring (text.trim().initialSectionContainingOnly ("+-0123456789.eE").length()));
    return unit.startsWith ("s") ? *value : *value * 0.001;
}

int findName (const juce::String& text, const juce::StringArray& names)
{
    const auto wanted = withoutSpaces (text);

    for (int i = 0; i < names.size(); ++i)
        if (withoutSpaces (names[i]) == wanted)
            return i;

    if (const auto number = parseNumber (text))
        for (int i = 0; i < names.size(); ++i)
            if (const auto nameNumber = parseNumber (names[i]); nameNumber && *nameNumber == *number)
                return i;

    return -1;
}

} // namespace trivanta::text
