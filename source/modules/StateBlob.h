#pragma once

#include <juce_core/juce_core.h>

#include <functional>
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
    line of UTF-8 without an XML declaration (tag, Version as the build declares
    it, then the attributes in the given order), and a closing zero byte. */
void writeBlob (const juce::String& tag, const Attributes& attributes, juce::MemoryBlock& dest);

/** Parses a saved state written by writeBlob() (or by JUCE's own binary XML
    wrapper, declaration included). Returns null unless the data is well formed
    and its element carries the expected tag. */
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes, const juce::String& tag);

/** A parameter value read back from an element: absent or not a finite number
    gives nothing; anything else is clamped to 0..1. */
std::optional<float> readParameterValue (const juce::XmlElement& element, const juce::String& name);

/** The attribute after the parameters that names the current factory
    program. A program carries settings that no parameter holds (the
    compressor's bias), so a state restores the sound only together with it. */
inline constexpr const char* programAttribute = "Program";

/** The program number an element records: a whole number 0..10, or nothing
    (absent in states saved before it was recorded, or unreadable). */
std::optional<int> readProgram (const juce::XmlElement& element);

/** Parameter i of a list, by identifier (saved states find values by it). */
using IdentifierOf = std::function<juce::String (int index)>;

/** Saves parameters 0..count-1 as one element: tag, Version, one attribute
    per parameter in index order, its value widened to double, then the
    current program when one is given. */
void writeParameters (const juce::String& tag, int count, const IdentifierOf& identifierOf,
                      const std::function<float (int index)>& valueOf, juce::MemoryBlock& dest,
                      std::optional<int> program = {});

/** Restores what writeParameters() saved: first the recorded program, if any
    (restoreProgram, which loads it), then each parameter whose attribute is
    present and readable gets setValue (clamped to 0..1) over it; the order of the attributes and
    the Version do not matter, missing ones keep their values, and data that is
    not such an element changes nothing. Returns whether the data was such an
    element. */
bool readParameters (const void* data, int sizeInBytes, const juce::String& tag, int count,
                     const IdentifierOf& identifierOf, const std::function<void (int index, float value)>& setValue,
                     const std::function<void (int program)>& restoreProgram = {});

} // namespace trivanta::state
