#pragma once

#include "PluginIdentity.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trivanta::state
{

/** A value in general notation with up to 20 significant digits: "1", "0.5",
    "0.20000000298023223877" for the float 0.2 widened to double. */
juce::String formatValue (double value);

using Attributes = std::vector<std::pair<juce::String, double>>;

/** Writes a saved state: the magic "VC2!", the text length, the element as one
    line of UTF-8 without an XML declaration (tag, Version="1.0.5", then the
    attributes in the given order), and a closing zero byte. */
void writeBlob (const juce::String& tag, const Attributes& attributes, juce::MemoryBlock& dest);

/** Parses a saved state written by writeBlob() (or by JUCE's own binary XML
    wrapper, declaration included). Returns null unless the data is well formed
    and its element carries the expected tag. */
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes, const juce::String& tag);

/** A parameter value read back from an element: absent or not a finite number
    gives nothing; anything else is clamped to 0..1. */
std::optional<float> readParameterValue (const juce::XmlElement& element, const juce::String& name);

} // namespace trivanta::state
